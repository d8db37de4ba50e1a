// The page around the show: its console, the click that starts it (browsers
// play sound only after one), the keys, full screen, and the hooks the web
// machine calls (its stops, its runs, graphics on and off).
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const clock = params.get('clock') || 'audio';
  const consoleText = document.getElementById('console');
  const start = document.getElementById('start');
  const note = document.getElementById('note');

  // What the test and the curious can read: the console, the run, the stops.
  const state = window.zds = {
    console: '', errors: '', reports: [], run: '', runsEnded: [], stopped: null,
    ended: false, exitStatus: null, started: false,
  };

  function show(text) {
    state.console += text + '\n';
    consoleText.textContent = state.console;
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);

  window.Module = {
    canvas: document.getElementById('canvas'),
    noInitialRun: true,
    print: show,
    printErr: (text) => {
      state.errors += text + '\n';
      show(text);
      if (/sound/.test(text)) note.textContent = text;
      console.error(text);
    },
    zdsReport: (line) => { state.reports.push(line); console.log(line); },
    zdsOnGraphics: (on) => document.body.classList.toggle('graphics', on),
    zdsOnRun: (name, begins) => {
      if (begins) state.run = name;
      else state.runsEnded.push(name);
    },
    zdsOnStop: (tick, refresh) => { state.stopped = {tick: tick, refresh: refresh}; },
    onRuntimeInitialized: () => {
      start.disabled = false;
      start.textContent = 'click to start the show';
    },
    onExit: (status) => {
      state.ended = true;
      state.exitStatus = status;
      document.body.classList.remove('graphics');
    },
  };

  // The stop's picture stays until the page goes on.
  state.continue = () => {
    state.stopped = null;
    if (Module.zdsContinue) Module.zdsContinue();
  };

  // The audio context has to be made and resumed inside the click.
  start.addEventListener('click', () => {
    start.remove();
    if (clock === 'audio') {
      const Context = window.AudioContext || window.webkitAudioContext;
      try {
        Module.zdsAudioContext = new Context({sampleRate: 44100, latencyHint: 'interactive'});
        Module.zdsAudioContext.resume();
      } catch (e) {
        Module.zdsAudioContext = null;
      }
    }
    state.started = true;
    Module.callMain([]);
    // The show gives the browser its turns from inside main, so main returns
    // at its first turn; its real return (the show's end) comes later.
    // An exit from inside the show (a quit) arrives here as its ExitStatus.
    const exited = (e) => {
      if (!(e && e.name === 'ExitStatus')) throw e;
    };
    if (Asyncify.currData) {
      Asyncify.whenDone().then((status) => {
        try {
          exit(status);
        } catch (e) {
          exited(e);
        }
      }, exited);
    }
  });

  // Keys by position, as the PC keyboard sends them; F and Alt+Enter are the
  // page's own (full screen) and the browser keeps its shortcuts.
  function key(event, down) {
    if (event.ctrlKey || event.metaKey) return;
    if (down && (event.code === 'KeyF' || (event.code === 'Enter' && event.altKey))) {
      if (!event.repeat) toggleFullscreen();
      event.preventDefault();
      return;
    }
    if (event.code === 'KeyF' || (event.code === 'Enter' && event.altKey)) return;
    if (!state.started || state.ended || !Module._web_key) return;
    event.preventDefault();
    const size = lengthBytesUTF8(event.code) + 1;
    const name = Module._malloc(size);
    stringToUTF8(event.code, name, size);
    Module._web_key(name, down ? 1 : 0);
    Module._free(name);
  }
  window.addEventListener('keydown', (e) => key(e, true));
  window.addEventListener('keyup', (e) => key(e, false));

  // Reading the clocks, for the test: the show tick and the sound heard.
  state.clocks = () => ({
    tick: Module._web_show_tick ? Module._web_show_tick() : 0,
    refreshes: Module._web_refreshes ? Module._web_refreshes() : 0,
    heard: Module.zdsAudio ? Module.zdsAudio.heard : null,
    contextTime: Module.zdsAudioContext ? Module.zdsAudioContext.currentTime : null,
    audioState: Module.zdsAudioContext ? Module.zdsAudioContext.state : null,
    wall: performance.now(),
  });
})();
