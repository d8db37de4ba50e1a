#!/usr/bin/env python3
"""The continuity check's rule on made-up runs: which refreshes it calls
unlisted spikes, for a steady picture with a cut at a listed frame, a jump
off every event, a wobbler-like motion that jumps every third refresh, a
fade, a dark stretch and the one-and-two-tick rhythm of the refreshes."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no cache left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import continuity_check as cc  # noqa: E402

REFRESHES = 400  # about 5.7 s of show


def run_of(changed=0.2, far=0.01, black=0.1, brightness=60.0):
    """A run from tick 0 of steady motion: each refresh changes in proportion
    to the show time its frame covers, as on the real clock."""
    ticks = [int(i * 100 / 70.086) for i in range(REFRESHES)]
    out = []
    for i, t in enumerate(ticks):
        dt = ticks[i - 1] - ticks[i - 2] if i >= 2 else 1
        out.append(cc.Refresh(i, t, changed * dt, far * dt, black, brightness))
    return out


def at(refreshes, tick):
    return next(r for r in refreshes if r.tick >= tick)


def jump(refreshes, tick, changed=0.9, far=0.5, brightness=20.0):
    """A cut or a jump at the refresh of `tick`: most of the picture new."""
    r = at(refreshes, tick)
    r.changed, r.far = changed, far
    for later in refreshes[refreshes.index(r) :]:
        later.brightness += brightness


def wobble(refreshes, first, last):
    """Every third refresh from `first` to `last` changes three times as much."""
    for i, r in enumerate(refreshes):
        if first <= r.tick <= last and i % 3 == 0:
            r.changed, r.far, r.brightness = 0.9, 0.12, r.brightness + (6 if i % 2 else -6)


def fade(refreshes, first, last):
    """A palette fade: every pixel changes at every refresh and the
    brightness climbs a step each time."""
    for r in refreshes:
        if first <= r.tick <= last:
            r.changed, r.far = 1.0, 0.0
            r.brightness += (r.tick - first) * 0.8
        elif r.tick > last:
            r.brightness += (last - first) * 0.8


def darken(refreshes, first, last):
    """The picture dims over 40 ticks to just above the dark line, is nearly
    black from `first` to `last`, then brightens again as slowly."""
    for r in refreshes:
        if first <= r.tick <= last:
            r.brightness = 7.5
        elif first - 40 < r.tick < last + 40:
            away = first - r.tick if r.tick < first else r.tick - last
            r.brightness = 8.5 + (r.brightness - 8.5) * away / 40


def black_step(refreshes, tick):
    """The black share jumps from a tenth to a half, nothing else moves."""
    for r in refreshes:
        if r.tick >= at(refreshes, tick).tick:
            r.black = 0.5


CASES = [
    # name, what is done to a steady run, event table lines, unlisted ticks
    ("steady motion", [], [], []),
    # Frames 445..745 over ticks 100..500: frame 590 at tick 293.
    ("a cut at a listed frame", [(jump, 294)], ["segment r 100 400 445 745 590"], []),
    ("the same cut with no line for it", [(jump, 294)], [], [294]),
    ("a jump between two listed cuts", [(jump, 294)], ["segment r 100 400 445 745 500 700"], [294]),
    ("a brightness step alone", [(lambda r, t: jump(r, t, 0.2, 0.01, 3.0), 200)], [], [200]),
    ("a black share step alone", [(black_step, 200)], [], [200]),
    ("wobbler-like motion", [(wobble, 0, 600)], [], []),
    ("a jump inside wobbler-like motion", [(wobble, 0, 600), (jump, 300)], [], [300]),
    ("a listed fade", [(fade, 150, 250)], ["span r 150 250"], []),
    ("an unlisted fade: a steady change", [(fade, 150, 250)], [], []),
    ("a dark stretch", [(darken, 200, 230)], [], [200]),
    ("a listed dark stretch", [(darken, 200, 230)], ["span r 195 235"], []),
    ("a change every 100 ticks, listed", [(jump, 100), (jump, 200), (jump, 300), (jump, 400)],
     ["every r 100 500 100"], []),
    ("a jump at the run's start and at its last refresh", [(jump, 3), (jump, 569)], [], []),
]


class SpikeRule(unittest.TestCase):
    def test_cases(self):
        for name, changes, lines, expected in CASES:
            with self.subTest(name):
                refreshes = run_of()
                for change in changes:
                    change[0](refreshes, *change[1:])
                events = cc.parse_events(lines)
                run = cc.Run("r", 0, refreshes[-1].tick + 1)
                found = cc.check(refreshes, [run], events)["r"]
                # A jump shows at the first refresh at or after its tick.
                want = [at(refreshes, t).tick for t in expected]
                self.assertEqual([s.tick for s in found], want, [cc.describe(s, run) for s in found])

    def test_bad_table_line(self):
        for line in ("segment r 0 100", "span r 5", "cut r 100", "every r 0 10"):
            with self.subTest(line), self.assertRaises(ValueError):
                cc.parse_events([line])


if __name__ == "__main__":
    unittest.main()
