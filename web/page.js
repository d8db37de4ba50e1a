// The page around the show: its first screen and the download, the click
// that starts it (browsers play sound only after one), its console, the
// keys and the on-screen controls with the seek bar and its chapters, full
// screen, the end with a new start,
// and the hooks the web machine calls (its stops, its runs, graphics on and
// off). Every way the show cannot start ends in plain words on the page.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const body = document.body;
  const consoleText = $('console'), start = $('start'), startText = $('start-text'), note = $('note');

  // What the test and the curious can read: the console, the run, the stops.
  const state = window.zds = {
    console: '', errors: '', reports: [], run: '', runsEnded: [], stopped: null, ended: false,
    exitStatus: null, started: false, ready: false, failed: '', fatal: '', progress: [], plays: 0,
    chapters: [],
  };

  // ---------------------------------------------------------------- failures

  // A message for the visitor: a heading, lines of plain words, and what to do.
  class Problem extends Error {
    constructor(heading, lines) {
      super(heading + ' ' + lines.join(' '));
      this.heading = heading;
      this.lines = lines;
    }
  }

  function fail(problem) {
    if (state.failed) return;
    if (!(problem instanceof Problem)) {
      problem = new Problem('The show stopped on an error in its program.',
                            [String(problem && problem.message || problem), 'Reload the page to try again.']);
    }
    state.failed = problem.message;
    const box = $('problem');
    box.replaceChildren();
    const h = document.createElement('h2');
    h.textContent = problem.heading;
    box.append(h);
    for (const line of problem.lines) {
      const p = document.createElement(line.code ? 'pre' : 'p');
      p.textContent = line.code || line;
      box.append(p);
    }
    box.hidden = false;
    $('end').hidden = true;
    body.classList.add('failed');
    body.classList.remove('graphics', 'idle');
  }

  const rebuild = 'Put back every file web.sh wrote (build-web/site/), or build them again with ./web.sh.';
  const missing = (name, status) => new Problem(name + ' is missing on the server.',
                                                ['The server answered ' + status + ' for it.', rebuild]);
  const damaged = (name, why) => new Problem(name + ' on the server is damaged.', [why, rebuild]);

  if (location.protocol === 'file:') {
    fail(new Problem('This page has to be served over HTTP.', [
      'Opened from a file, the browser does not let it load the show\'s program and data.',
      'Serve this folder over HTTP, for example with',
      {code: 'python3 -m http.server 8000'},
      'in this folder, then open http://localhost:8000/ in the browser.']));
    return;
  }
  if (typeof WebAssembly !== 'object' || typeof fetch !== 'function') {
    fail(new Problem('This browser cannot run the show.', [
      'The show is a WebAssembly program, and this browser (or its settings) does not run WebAssembly.',
      'Open the page in a current Firefox, Chrome, Edge or Safari, with WebAssembly allowed.']));
    return;
  }

  // ---------------------------------------------------------------- settings

  // The address's settings for the machine (clock, at, close) and the start
  // (start=T, as the show's --start takes it: the show itself reads it, see
  // checkStart), read the way a person types them; anything else is some
  // other site's and is left out. A bad value is said on the page before the
  // start, and left out too.
  function readSettings(search) {
    const s = {clock: 'audio'}, problems = [], ignored = [];
    const tick = /^\d{1,9}$/;
    for (const [rawKey, rawValue] of new URLSearchParams(search)) {
      const key = rawKey.trim().toLowerCase(), value = rawValue.trim();
      if (key === 'clock') {
        if (['audio', 'silent', 'virtual'].includes(value.toLowerCase())) s.clock = value.toLowerCase();
        else problems.push('clock=' + value + ': the clock is audio, silent or virtual.');
      } else if (key === 'at') {
        const list = value.split(',').map((t) => t.trim());
        if (list.every((t) => tick.test(t))) s.at = list.join(',');
        else problems.push('at=' + value + ': show ticks, such as at=1500,3600.');
      } else if (key === 'close') {
        if (tick.test(value)) s.close = value;
        else problems.push('close=' + value + ': a show tick, such as close=9000.');
      } else if (key === 'start') {
        s.start = value.toLowerCase();
      } else {
        ignored.push(rawKey);
      }
    }
    if (s.at !== undefined && s.clock !== 'virtual') {
      problems.push('at=' + s.at + ': the show stops at ticks only on clock=virtual.');
      delete s.at;
    }
    const query = ['clock=' + s.clock].concat(s.at !== undefined ? ['at=' + s.at] : [],
                                              s.close !== undefined ? ['close=' + s.close] : []).join('&');
    return {clock: s.clock, query: query, start: s.start, problems: problems, ignored: ignored};
  }
  const settings = state.settings = readSettings(location.search);
  if (settings.ignored.length)
    console.log('zds: page settings left out (not the show\'s): ' + settings.ignored.join(', '));
  function showProblems() {
    if (!settings.problems.length) return;
    const box = $('settings');
    box.textContent = 'The page address has settings the show cannot use; it plays without them. ' +
                      settings.problems.join(' ');
    box.hidden = false;
  }
  showProblems();

  // ---------------------------------------------------------------- the download

  // The program and its data, fetched once (a new start reuses them), with
  // their bytes on the bar, checked against the list web.sh wrote.
  const files = ['zds-web.js', 'zds-web.wasm', 'zds-web-data.js', 'zds-web.data'];
  const list = 'zds-web-files.json';

  const crcTable = new Int32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c;
  });
  function crc32(bytes) {
    let c = -1;
    for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 255] ^ (c >>> 8);
    return ((c ^ -1) >>> 0).toString(16).padStart(8, '0');
  }

  // A download that stops coming for this long is given up, so the page
  // never waits for ever on a server that went quiet.
  const stallMs = 30000;

  async function fetchFile(name, onBytes) {
    const abort = new AbortController();
    let timer = 0;
    const watch = () => {
      clearTimeout(timer);
      timer = setTimeout(() => abort.abort(), stallMs);
    };
    const brokeOff = () => new Problem('The download of ' + name + ' broke off.',
                                       ['The server stopped sending it. Check the connection, and reload the page.']);
    let response;
    watch();
    try {
      response = await fetch(name, {cache: 'no-cache', signal: abort.signal});
    } catch (e) {
      clearTimeout(timer);
      throw brokeOff();
    }
    if (!response.ok) {
      clearTimeout(timer);
      throw missing(name, response.status + ' ' + response.statusText);
    }
    const chunks = [];
    let length = 0;
    try {
      const reader = response.body.getReader();
      for (;;) {
        const {done, value} = await reader.read();
        if (done) break;
        watch();
        chunks.push(value);
        length += value.length;
        onBytes(value.length);
      }
    } catch (e) {
      throw brokeOff();
    } finally {
      clearTimeout(timer);
    }
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const c of chunks) {
      bytes.set(c, at);
      at += c.length;
    }
    return bytes;
  }

  const megabytes = (n) => (n / 1e6).toFixed(1) + ' MB';
  function showProgress(loaded, total) {
    const percent = total ? Math.min(100, Math.floor(loaded * 100 / total)) : 0;
    $('fill').style.width = percent + '%';
    $('progress').setAttribute('aria-valuenow', String(percent));
    $('progress-text').textContent = 'loading the show: ' + megabytes(loaded) + ' of ' + megabytes(total) +
                                     ' (' + percent + ' %)';
    if (state.progress[state.progress.length - 1] !== percent) state.progress.push(percent);
  }

  async function download() {
    let sizes;
    try {
      sizes = JSON.parse(new TextDecoder().decode(await fetchFile(list, () => {})));
    } catch (e) {
      if (e instanceof Problem) throw e;
      throw damaged(list, 'It is not the list of files web.sh writes.');
    }
    const total = files.reduce((sum, f) => sum + (sizes[f] ? sizes[f].bytes : 0), 0);
    let received = 0;
    showProgress(0, total);
    const got = await Promise.all(files.map((f) => fetchFile(f, (n) => showProgress(received += n, total))));
    const bytes = {};
    files.forEach((f, i) => {
      if (!sizes[f]) throw damaged(list, 'It does not name ' + f + '.');
      if (got[i].length !== sizes[f].bytes)
        throw damaged(f, 'It has ' + got[i].length + ' bytes instead of ' + sizes[f].bytes + '.');
      if (crc32(got[i]) !== sizes[f].crc32) throw damaged(f, 'Its bytes are not the ones web.sh wrote.');
      bytes[f] = got[i];
    });
    let compiled;
    try {
      compiled = await WebAssembly.compile(bytes['zds-web.wasm']);
    } catch (e) {
      throw damaged('zds-web.wasm', 'The browser cannot read it as a program: ' + e.message);
    }
    const text = (f) => new TextDecoder().decode(bytes[f]);
    return {
      program: text('zds-web-data.js') + '\n' + text('zds-web.js') + '\n//# sourceURL=zds-web.js',
      compiled: compiled,
      data: bytes['zds-web.data'].buffer,
      total: total,
    };
  }

  // ---------------------------------------------------------------- the console

  // The show's bytes (UTF-8) as a terminal shows them, stdout and stderr in
  // the order written; the error stream starts on a line of its own.
  const decoders = [new TextDecoder(), new TextDecoder()];
  let errorLine = '', lastErrorLine = '';
  function putByte(c, isError) {
    if (c === null || c === undefined) return;
    // The runtime hands the bytes over signed.
    const ch = decoders[isError ? 1 : 0].decode(Uint8Array.of(c & 255), {stream: true});
    if (ch === '') return;
    if (isError && errorLine === '' && state.console !== '' && !state.console.endsWith('\n')) state.console += '\n';
    state.console += ch;
    consoleText.textContent = state.console;
    if (!isError) return;
    if (ch !== '\n') {
      errorLine += ch;
      return;
    }
    state.errors += errorLine + '\n';
    // The show's own message follows the line that says what was wrong.
    if (/Garrow Error/.test(errorLine)) {
      state.fatal = errorLine;
      state.fatalReason = lastErrorLine;
    }
    lastErrorLine = errorLine;
    if (/sound/.test(errorLine)) {
      note.textContent = errorLine;
      wake(8000);
    }
    console.log(errorLine);
    errorLine = '';
  }

  // ---------------------------------------------------------------- the chapters and the start

  // The program run once on its own, as `zds [--start T] --chapters`: the
  // show's chapters (its own table, for the seek bar) and its word on the
  // start, before the visitor's click.
  function checkStart() {
    return new Promise((resolve) => {
      const text = {out: '', err: ''}, decoders = {out: new TextDecoder(), err: new TextDecoder()};
      const put = (where) => (c) => {
        if (c !== null && c !== undefined) text[where] += decoders[where].decode(Uint8Array.of(c & 255), {stream: true});
      };
      const args = (settings.start !== undefined ? ['--start', settings.start] : []).concat(['--chapters']);
      const P = {
        noInitialRun: true,
        stdout: put('out'),
        stderr: put('err'),
        print: (t) => { text.out += t + '\n'; },
        printErr: (t) => { text.err += t + '\n'; },
        instantiateWasm: (imports, receive) => {
          WebAssembly.instantiate(loaded.compiled, imports).then((i) => receive(i, loaded.compiled), fail);
          return {};
        },
        getPreloadedPackage: () => loaded.data,
        onAbort: (what) => resolve({status: -1, out: '', err: String(what)}),
        onExit: (status) => resolve({status: status, out: text.out, err: text.err}),
        onRuntimeInitialized: () => {
          try {
            P.callMain(args);
          } catch (e) {
            if (!(e && e.name === 'ExitStatus')) resolve({status: -1, out: '', err: String(e)});
          }
        },
      };
      new Function('Module', loaded.program)(P);
    }).then(({status, out, err}) => {
      if (status !== 0 && settings.start !== undefined) {
        const why = (err.split('\n')[0] || '').replace(/^zds: /, '');
        settings.problems.push('start=' + settings.start + ': ' + why + '.');
        delete settings.start;
        showProblems();
        return checkStart();
      }
      // `m:ss.cc  TICK  NAME  what it is`
      state.chapters = out.split('\n').map((l) => /^\s*\S+\s+(\d+)\s+(\S+)\s+(.*)$/.exec(l)).filter(Boolean)
                           .map((m) => ({tick: Number(m[1]), name: m[2], what: m[3].trim()}));
    });
  }

  // ---------------------------------------------------------------- an instance

  let loaded = null;      // the download, kept for a new start
  let instance = null;    // the program's Module, one per start
  let audioContext = null;
  let pending = false;    // a start asked for before the program was ready

  // A fresh instance of the program, on the downloaded bytes: a new start is
  // a new machine, from its first tick, with nothing left of the last run.
  function prepare() {
    state.ready = false;
    const M = {
      canvas: $('canvas'),
      noInitialRun: true,
      zdsQuery: settings.query,
      zdsAudioContext: audioContext,
      stdout: (c) => putByte(c, false),
      stderr: (c) => putByte(c, true),
      print: (text) => { for (const c of new TextEncoder().encode(text + '\n')) putByte(c, false); },
      printErr: (text) => {
        state.errors += text + '\n';
        console.log(text);
      },
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(loaded.compiled, imports).then((i) => receive(i, loaded.compiled), fail);
        return {};
      },
      getPreloadedPackage: () => loaded.data,
      onAbort: (what) => fail(new Problem('The show stopped on an error in its program.',
                                          [String(what), 'Reload the page to try again.'])),
      zdsReport: (line) => { state.reports.push(line); console.log(line); },
      zdsOnGraphics: (on) => body.classList.toggle('graphics', on),
      zdsOnRun: (name, begins) => {
        if (begins) state.run = name;
        else state.runsEnded.push(name);
      },
      zdsOnStop: (tick, refresh) => { state.stopped = {tick: tick, refresh: refresh}; },
      onRuntimeInitialized: () => {
        state.ready = true;
        start.disabled = false;
        startText.textContent = state.plays ? 'Watch again' : 'Start the show';
        $('progress-text').textContent = 'ready: ' + megabytes(loaded.total) + ' loaded (100 %)';
        if (pending) begin();
      },
      onExit: ended,
    };
    window.Module = instance = M;
    try {
      new Function('Module', loaded.program)(M);
    } catch (e) {
      fail(damaged('zds-web.js', 'The browser cannot run it: ' + e.message));
    }
  }

  // The audio context has to be made and resumed inside the click.
  function audio() {
    if (settings.clock !== 'audio') return null;
    const Context = window.AudioContext || window.webkitAudioContext;
    try {
      if (!audioContext || audioContext.state === 'closed')
        audioContext = new Context({sampleRate: 44100, latencyHint: 'interactive'});
      audioContext.resume().catch(() => {});
    } catch (e) {
      audioContext = null;
    }
    return audioContext;
  }

  function ask() {
    if (state.failed || (state.started && !state.ended)) return;
    audio();
    if (state.ended) {
      // A new start: the console and the page as at the first.
      state.ended = false;
      state.exitStatus = null;
      state.console = state.errors = state.fatal = state.fatalReason = errorLine = lastErrorLine = '';
      state.run = '';
      state.runsEnded = [];
      state.reports = [];
      state.stopped = null;
      consoleText.textContent = '';
      note.textContent = '';
      $('end').hidden = true;
      body.classList.remove('ended');
      prepare();
    }
    if (instance) instance.zdsAudioContext = audioContext;
    pending = true;
    if (state.ready) begin();
    else startText.textContent = 'Starting when loaded ...';
  }

  function begin() {
    pending = false;
    const M = instance;
    state.started = true;
    state.plays++;
    body.classList.add('started');
    wake();
    M.callMain(settings.start !== undefined ? ['--start', settings.start] : []);
    // The show gives the browser its turns from inside main, so main returns
    // at its first turn; its real return (the show's end) comes later.
    // An exit from inside the show (a quit) arrives here as its ExitStatus.
    const exited = (e) => {
      if (!(e && e.name === 'ExitStatus')) fail(e);
    };
    if (M.zdsAsyncify.currData) {
      M.zdsAsyncify.whenDone().then((status) => {
        try {
          M.zdsExit(status);
        } catch (e) {
          exited(e);
        }
      }, exited);
    }
  }

  function ended(status) {
    state.ended = true;
    state.exitStatus = status;
    body.classList.remove('graphics', 'idle');
    if (status === 0) {
      body.classList.add('ended');
      $('end').hidden = false;
      $('again').focus();
    } else if (state.fatal) {
      fail(new Problem('The show stopped.', [
        {code: (state.fatalReason ? state.fatalReason.trim() + '\n' : '') + state.fatal.trim()},
        'The show\'s data did not load: a file on the server is damaged or from another build. ' + rebuild]));
    } else {
      fail(new Problem('The show stopped at its start.', [{code: state.errors.trim()}, 'Reload the page.']));
    }
  }

  start.addEventListener('click', ask);
  $('again').addEventListener('click', ask);
  window.addEventListener('error', (e) => { if (state.started) fail(e.error || e.message); });
  window.addEventListener('unhandledrejection', (e) => { if (state.started) fail(e.reason); });

  // ---------------------------------------------------------------- keys and controls

  function sendKey(code, down) {
    const M = instance;
    if (!state.started || state.ended || !M || !M._web_key) return;
    const name = M._malloc(code.length + 1);
    for (let i = 0; i < code.length; ++i) M.HEAPU8[name + i] = code.charCodeAt(i);
    M.HEAPU8[name + code.length] = 0;
    M._web_key(name, down ? 1 : 0);
    M._free(name);
  }
  const press = (code) => {
    sendKey(code, true);
    sendKey(code, false);
  };

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else document.documentElement.requestFullscreen().catch(() => {});
  }
  if (!document.fullscreenEnabled) $('fullscreen').hidden = true;

  // The controls show while the pointer moves or after a tap, and go while
  // the show plays on.
  let idle = null;
  function wake(ms) {
    body.classList.remove('idle');
    clearTimeout(idle);
    if (state.started && !state.ended) idle = setTimeout(function hide() {
      // Paused or dragging the bar, the controls stay.
      if (body.classList.contains('paused') || dragging !== null) idle = setTimeout(hide, 500);
      else body.classList.add('idle');
    }, ms || 2500);
    showVolume();
  }
  function showVolume() {
    const M = instance;
    $('volume').textContent = state.started && M && M._web_volume ? String(M._web_volume()) : '';
  }
  window.addEventListener('pointermove', () => wake());
  window.addEventListener('pointerdown', () => wake());
  const control = (id, code) => $(id).addEventListener('click', () => {
    press(code);
    wake();
    setTimeout(showVolume, 120);  // the show takes the key at its next refresh
  });
  control('volume-down', 'NumpadSubtract');
  control('volume-up', 'NumpadAdd');
  control('skip', 'Escape');
  $('fullscreen').addEventListener('click', toggleFullscreen);

  // ---------------------------------------------------------------- the seek bar

  // The show's time and its chapters under the picture; a click, a tap or a
  // drag (on its release) seeks there. Space pauses, as the pause button does.
  const seek = $('seek'), track = $('track');
  const clock = (tick) => Math.floor(tick / 6000) + ':' + String(Math.floor(tick / 100) % 60).padStart(2, '0');
  const length = () => instance && instance._web_show_length ? instance._web_show_length() : 0;
  const playing = () => state.started && !state.ended && instance && instance._web_seek;
  function makeMarks() {
    const marks = $('marks');
    marks.replaceChildren();
    for (const c of state.chapters) {
      const mark = document.createElement('span');
      mark.className = 'mark';
      mark.dataset.tick = String(c.tick);
      mark.title = c.name + ' (' + clock(c.tick) + '): ' + c.what;
      marks.append(mark);
    }
  }
  function chapterAt(tick) {
    let at = null;
    for (const c of state.chapters) if (c.tick <= tick) at = c;
    return at;
  }
  let dragging = null;  // the tick a drag would seek to
  function tickAt(clientX) {
    const r = track.getBoundingClientRect();
    const f = Math.min(1, Math.max(0, (clientX - r.left) / r.width));
    return Math.min(length() - 1, Math.round(f * length()));
  }
  function showTime() {
    const total = length();
    seek.hidden = !total;
    if (!playing() || !total) return;
    const M = instance, target = M._web_seek_target();
    const tick = dragging !== null ? dragging : target ? target - 1 : M._web_show_tick();
    const f = Math.min(1, tick / total);
    $('played').style.width = (f * 100).toFixed(2) + '%';
    $('knob').style.left = (f * 100).toFixed(2) + '%';
    for (const mark of $('marks').children) mark.style.left = (Number(mark.dataset.tick) / total * 100) + '%';
    const chapter = chapterAt(tick);
    $('time').textContent = clock(tick) + ' / ' + clock(total) + (chapter ? '  ' + chapter.name : '');
    seek.setAttribute('aria-valuemax', String(Math.floor(total / 100)));
    seek.setAttribute('aria-valuenow', String(Math.floor(tick / 100)));
    seek.setAttribute('aria-valuetext', clock(tick) + (chapter ? ', ' + chapter.name : ''));
    const paused = !!M._web_paused();
    body.classList.toggle('paused', paused);
    $('pause').title = paused ? 'play (Space)' : 'pause (Space)';
    $('pause-text').textContent = paused ? 'play' : 'pause';
  }
  setInterval(showTime, 100);
  // The seek the bar and the test make: taken at the show's next refresh.
  state.seekTo = (tick) => {
    if (!playing()) return;
    instance._web_seek(tick);
    wake();
  };
  seek.addEventListener('pointerdown', (e) => {
    if (!playing() || !length()) return;
    seek.setPointerCapture(e.pointerId);
    dragging = tickAt(e.clientX);
    showTime();
    e.preventDefault();
  });
  seek.addEventListener('pointermove', (e) => {
    if (dragging === null) return;
    dragging = tickAt(e.clientX);
    showTime();
  });
  const release = (e, go) => {
    if (dragging === null) return;
    const tick = tickAt(e.clientX);
    dragging = null;
    if (go) state.seekTo(tick);
    showTime();
  };
  seek.addEventListener('pointerup', (e) => release(e, true));
  seek.addEventListener('pointercancel', (e) => release(e, false));
  $('pause').addEventListener('click', () => {
    if (!playing()) return;
    instance._web_pause();
    wake();
    setTimeout(showTime, 120);
  });

  // Keys by position, as the PC keyboard sends them; F and Alt+Enter are the
  // page's own (full screen) and the browser keeps its shortcuts. The main
  // keyboard's - and + (or =) are the keypad's here, for keyboards without
  // one. Before the show, Enter or Space starts it; then Space pauses, the
  // arrows, PgUp/PgDn, [ ] and Home seek, as in the show's window.
  function key(event, down) {
    if (event.ctrlKey || event.metaKey) return;
    if (event.code === 'KeyF' || (event.code === 'Enter' && event.altKey)) {
      if (down && !event.repeat) toggleFullscreen();
      event.preventDefault();
      return;
    }
    if (!state.started || state.ended) {
      const onButton = event.target instanceof HTMLButtonElement;
      if (down && !onButton && (event.code === 'Enter' || event.code === 'Space') && !state.failed) {
        event.preventDefault();
        ask();
      }
      return;
    }
    event.preventDefault();
    let code = event.code;
    if (!code.startsWith('Numpad')) {
      if (event.key === '-') code = 'NumpadSubtract';
      else if (event.key === '+' || event.key === '=') code = 'NumpadAdd';
    }
    sendKey(code, down);
    if (down && /^(Space|Arrow(Left|Right)|Page(Up|Down)|Bracket(Left|Right)|Home)$/.test(code)) {
      wake();
      setTimeout(showTime, 120);
    }
    if (code === 'NumpadSubtract' || code === 'NumpadAdd') {
      wake();
      setTimeout(showVolume, 120);
    }
  }
  window.addEventListener('keydown', (e) => key(e, true));
  window.addEventListener('keyup', (e) => key(e, false));

  // The stop's picture stays until the page goes on.
  state.continue = () => {
    state.stopped = null;
    if (instance && instance.zdsContinue) instance.zdsContinue();
  };

  // Reading the clocks, for the test: the show tick and the sound heard.
  state.clocks = () => {
    const M = instance || {};
    return {
      tick: M._web_show_tick ? M._web_show_tick() : 0,
      refreshes: M._web_refreshes ? M._web_refreshes() : 0,
      volume: M._web_volume ? M._web_volume() : null,
      heard: M.zdsAudio ? M.zdsAudio.heard : null,
      contextTime: M.zdsAudioContext ? M.zdsAudioContext.currentTime : null,
      audioState: M.zdsAudioContext ? M.zdsAudioContext.state : null,
      wall: performance.now(),
    };
  };

  start.focus();
  download().then((got) => {
    loaded = got;
    return checkStart();
  }).then(() => {
    makeMarks();
    prepare();
  }, fail);
})();
