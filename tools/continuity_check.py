#!/usr/bin/env python3
"""The show's continuity check: every refresh whose change stands well above
its neighbourhood and is not at a listed event (a run's start or end, a
scene's cut, fade or flash, the ride's next message), and every stretch of
near black that is not listed.

    continuity_check.py CHANGES RUNS [--events FILE] [--budgets FILE] [--fail] [--all]

CHANGES is zds-capture's --changes file, RUNS its stderr (the lines
`run NAME ticks A-B frames N`). Prints the unlisted spikes, then each run's
count of them; with --fail, exits 1 when a run has more than its budget;
with --all, lists the spikes at listed events too.
"""

import argparse
import os
import sys
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "tests")

# The rule. A refresh's change is measured on four signals: the share of
# pixels whose colour changed and the share whose colour moved far (both per
# tick of show time the change covers: the refreshes come one and two ticks
# apart), and the steps in the share of black pixels and in the mean
# brightness. A signal's level at a refresh is the fourth highest of its
# values over the 8 refreshes either side within the run (the 16 nearest at
# its ends), so that a motion that jumps every second or third refresh (the
# wobbler's) sets its own level while a jump of one to three refreshes
# stands out. A spike stands `ratio` times above that level and `floor`
# above it.
NEIGHBOURS = 8
LEVEL_RANK = 4


@dataclass(frozen=True)
class Signal:
    name: str
    ratio: float
    floor: float


SIGNALS = (
    Signal("changed", 3.0, 0.25),
    Signal("far", 4.0, 0.02),
    Signal("black", 4.0, 0.15),
    Signal("brightness", 8.0, 1.2),
)

# And a dark stretch: at least DARK_REFRESHES refreshes in a row whose mean
# brightness is under DARK_BRIGHTNESS (of 255).
DARK_BRIGHTNESS = 8.0
DARK_REFRESHES = 5


@dataclass
class Refresh:
    refresh: int
    tick: int
    changed: float
    far: float
    black: float
    brightness: float


@dataclass
class Spike:
    index: int
    tick: int
    signal: str  # or "dark" for a dark stretch, to last_tick
    value: float
    level: float
    last_tick: int = 0


@dataclass
class Run:
    name: str
    first: int
    last: int


@dataclass
class Events:
    """Listed events of one run, in ticks from its start: single moments and
    stretches (from, to), both inclusive."""

    moments: list = field(default_factory=list)
    stretches: list = field(default_factory=list)


# How far from a listed moment a spike still belongs to it: the frame drawn
# at a tick is shown at the next refresh, a tick or two later, and a run's
# start in the report carries the tick or two its last frame overshot.
BEFORE, AFTER = 2, 5


def level_of(values):
    """The neighbourhood's level: its LEVEL_RANK-th highest value."""
    if not values:
        return 0.0
    return sorted(values, reverse=True)[min(LEVEL_RANK, len(values)) - 1]


def signal_series(refreshes):
    """Each signal's value per refresh."""
    series = {"changed": [], "far": [], "black": [], "brightness": []}
    for i, r in enumerate(refreshes):
        # A refresh shows the frame drawn at the tick of the refresh before:
        # its change covers the show time between the two refreshes before.
        dt = max(1, refreshes[i - 1].tick - refreshes[i - 2].tick) if i >= 2 else 1
        before = refreshes[i - 1] if i else r
        series["changed"].append(r.changed / dt)
        series["far"].append(r.far / dt)
        series["black"].append(abs(r.black - before.black))
        series["brightness"].append(abs(r.brightness - before.brightness))
    return series


def find_spikes(refreshes, signals=None):
    """The spikes of one run's refreshes, at most one per refresh (on the
    signal that stands highest above its level)."""
    series = signal_series(refreshes)
    spikes = []
    for i, r in enumerate(refreshes):
        # Near the run's ends the neighbourhood keeps its size on one side.
        hi = min(len(refreshes), max(i, NEIGHBOURS) + NEIGHBOURS + 1)
        lo = max(0, hi - 2 * NEIGHBOURS - 1)
        best = None
        for s in signals or SIGNALS:
            v = series[s.name]
            level = level_of(v[lo:i] + v[i + 1 : hi])
            if v[i] >= s.ratio * level and v[i] - level >= s.floor:
                score = v[i] / max(level, 1e-6)
                if best is None or score > best[0]:
                    best = (score, Spike(i, r.tick, s.name, v[i], level))
        if best:
            spikes.append(best[1])
    return spikes


def find_dark(refreshes):
    """The dark stretches of one run's refreshes, as spikes of kind "dark"
    with their darkest brightness."""
    found, start = [], None
    for i, r in enumerate(refreshes + [None]):
        if r is not None and r.brightness < DARK_BRIGHTNESS:
            if start is None:
                start = i
            continue
        if start is not None and i - start >= DARK_REFRESHES:
            darkest = min(x.brightness for x in refreshes[start:i])
            first, last = refreshes[start].tick, refreshes[i - 1].tick
            found.append(Spike(start, first, "dark", darkest, DARK_BRIGHTNESS, last))
        start = None
    return found


def listed(tick, run, events):
    """Whether a spike at show tick `tick` of `run` is at one of its events
    or at the run's start or end."""
    at = tick - run.first
    if at <= AFTER or run.last - tick <= BEFORE:
        return True
    if any(m - BEFORE <= at <= m + AFTER for m in events.moments):
        return True
    return any(a - BEFORE <= at <= b + AFTER for a, b in events.stretches)


# ---------------------------------------------------------------- files


def read_changes(path):
    refreshes = []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            p = line.split()
            refreshes.append(
                Refresh(int(p[0]), int(p[1]), float(p[2]), float(p[3]), float(p[4]), float(p[5]))
            )
    return refreshes


def read_runs(path):
    runs = []
    with open(path) as f:
        for line in f:
            p = line.split()
            if len(p) == 6 and p[0] == "run" and p[2] == "ticks":
                a, b = p[3].split("-")
                runs.append(Run(p[1], int(a), int(b)))
    return runs


def parse_events(lines):
    """The event table: run name to its Events. Lines:
    segment RUN START DURATION FIRST LAST [CUT...]
        a story segment of DURATION ticks from START playing frames FIRST..LAST:
        its start with the second of fade from white, its end, and a moment
        at each cut frame (START + (CUT - FIRST) * DURATION / (LAST - FIRST))
    span RUN FROM TO       a stretch where the picture changes on purpose
    every RUN FROM TO N    a moment every N ticks from FROM up to TO
    (ticks from the run's start; `#` starts a comment)."""
    table = {}
    for number, raw in enumerate(lines, 1):
        line = raw.split("#", 1)[0].split()
        if not line:
            continue
        kind, run, args = line[0], line[1], [float(x) for x in line[2:]]
        e = table.setdefault(run, Events())
        if kind == "segment" and len(args) >= 4:
            start, duration, first, last = args[:4]
            e.stretches.append((start, start + 100))
            e.moments.append(start + duration)
            e.moments += [start + (c - first) * duration / (last - first) for c in args[4:]]
        elif kind == "span" and len(args) == 2:
            e.stretches.append((args[0], args[1]))
        elif kind == "every" and len(args) == 3:
            t = args[0]
            while t <= args[1]:
                e.moments.append(t)
                t += args[2]
        else:
            raise ValueError(f"event table line {number}: {raw.strip()}")
    return table


def read_budgets(path):
    budgets = {}
    with open(path) as f:
        for line in f:
            p = line.split("#", 1)[0].split()
            if p:
                budgets[p[0]] = int(p[1])
    return budgets


def check(refreshes, runs, events, everything=False):
    """Per run, its unlisted spikes and dark stretches (or all of them)."""
    found = {}
    for run in runs:
        own = [r for r in refreshes if run.first <= r.tick < run.last]
        e = events.get(run.name, Events())
        spikes = sorted(find_spikes(own) + find_dark(own), key=lambda s: s.tick)
        found[run.name] = [s for s in spikes if everything or not listed(s.tick, run, e)]
    return found


def describe(s, run):
    where = f"tick {s.tick} run {run.name} (+{s.tick - run.first})"
    if s.signal == "dark":
        return f"dark {where} to tick {s.last_tick}: brightness down to {s.value:.1f} (under {s.level:.0f})"
    return f"spike {where} {s.signal} {s.value:.3f} neighbourhood {s.level:.3f}"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("changes", help="zds-capture's --changes file")
    ap.add_argument("runs", help="zds-capture's stderr, with its run report")
    ap.add_argument("--events", default=os.path.join(TESTS, "continuity_events.txt"))
    ap.add_argument("--budgets", default=os.path.join(TESTS, "continuity_budgets.txt"))
    ap.add_argument(
        "--fail", action="store_true", help="exit 1 when a run has more unlisted spikes than its budget"
    )
    ap.add_argument("--all", action="store_true", help="list the spikes at listed events too")
    a = ap.parse_args()
    refreshes = read_changes(a.changes)
    runs = read_runs(a.runs)
    if not refreshes or not runs:
        print("continuity: no refreshes or no runs to check")
        return 1
    with open(a.events) as f:
        events = parse_events(f)
    budgets = read_budgets(a.budgets) if a.fail else {}
    # A name the run report does not know is a slip in a table, and a run
    # with no refreshes a capture cut short.
    names = {run.name for run in runs}
    unknown = sorted((set(events) | set(budgets)) - names)
    empty = [run.name for run in runs if not any(run.first <= r.tick < run.last for r in refreshes)]
    if unknown or empty:
        if unknown:
            print("continuity: runs the report does not have: " + " ".join(unknown))
        if empty:
            print("continuity: runs with no refreshes: " + " ".join(empty))
        return 1
    found = check(refreshes, runs, events, a.all)
    for run in runs:
        for s in found[run.name]:
            print(describe(s, run))
    over = []
    for run in runs:
        n = len(found[run.name])
        note = f" (budget {budgets.get(run.name, 0)})" if a.fail else ""
        print(f"run {run.name} {'spikes' if a.all else 'unlisted spikes'} {n}{note}")
        if a.fail and not a.all and n > budgets.get(run.name, 0):
            over.append(run.name)
    if over:
        print("continuity: more unlisted spikes than the budget in " + " ".join(over))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
