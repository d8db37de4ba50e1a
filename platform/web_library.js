// The page's side of the web machine (platform/web.cpp): the canvas, the
// page's turns, the sound through WebAudio, the stops of the virtual clock.
// The page's script (web/page.js) sets Module.canvas and the Module.zds*
// hooks; under node, the runner sets Module.zdsQuery and Module.zdsOut.

mergeInto(LibraryManager.library, {
  // Wakes the show from the browser's turn. The show may end inside (a quit
  // exits from deep in it): that exit is its end, not an error of the page.
  $zdsWake: function(wakeUp, value) {
    try {
      wakeUp(value);
    } catch (e) {
      if (!(e && e.name == 'ExitStatus')) throw e;
    }
  },

  // What the page needs to follow a run it starts: the unwinding that
  // carries main across the browser's turns (main's real return comes
  // through it) and the runtime's exit, in this instance of the program.
  $zdsPage__deps: ['$Asyncify'],
  $zdsPage__postset: "Module['zdsAsyncify'] = Asyncify; Module['zdsExit'] = function(status) { exit(status); };",
  $zdsPage: {},

  zds_web_query__deps: ['malloc', '$zdsPage'],
  zds_web_query: function() {
    var q = Module['zdsQuery'];
    if (q === undefined) q = typeof location != 'undefined' ? location.search.replace(/^\?/, '') : '';
    var size = lengthBytesUTF8(q) + 1;
    var p = _malloc(size);
    stringToUTF8(q, p, size);
    return p;
  },

  zds_web_now: function() { return performance.now(); },

  // The next animation frame; a tab in the background gets none, so a timer
  // stands in for them there and the show goes on at whatever pace it gets.
  zds_web_wait_frame__deps: ['$Asyncify', '$zdsWake'],
  zds_web_wait_frame: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      var woken = false;
      function wake() { if (!woken) { woken = true; zdsWake(wakeUp); } }
      if (typeof requestAnimationFrame == 'function') requestAnimationFrame(wake);
      setTimeout(wake, 100);
    });
  },

  // The browser's turn (its events, the sound callbacks), back at once.
  // Under node there is nothing to give a turn to.
  zds_web_yield__deps: ['$Asyncify', '$zdsWake'],
  zds_web_yield: function() {
    if (ENVIRONMENT_IS_NODE) return;
    return Asyncify.handleSleep(function(wakeUp) {
      var channel = new MessageChannel();
      channel.port1.onmessage = function() { zdsWake(wakeUp); };
      channel.port2.postMessage(0);
    });
  },

  zds_web_sleep__deps: ['$Asyncify', '$zdsWake'],
  zds_web_sleep: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) { setTimeout(function() { zdsWake(wakeUp); }, ms); });
  },

  zds_web_draw: function(rgba) {
    var canvas = Module['canvas'];
    if (!canvas) return;
    if (!Module.zdsImage) {
      Module.zdsContext = canvas.getContext('2d');
      Module.zdsImage = Module.zdsContext.createImageData(320, 200);
    }
    Module.zdsImage.data.set(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4));
    Module.zdsContext.putImageData(Module.zdsImage, 0, 0);
  },

  zds_web_graphics: function(on) {
    if (Module['zdsOnGraphics']) Module['zdsOnGraphics'](!!on);
  },

  // The sound's player in the audio thread: it plays the blocks the page
  // posts (left frames then right frames, a Float32Array each) and says,
  // every few quanta, which frame began the quantum it just played at which
  // context time and how many frames it then held. With none left it plays
  // silence and counts it; the clock then stops at the frames it was given.
  // A null message ends it; 'drop' (a pause, a seek) drops what it holds,
  // counted as played, so that its count of frames stays the page's.
  $zdsWorkletCode: function() {
    return `
class ZdsPlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.offset = 0;  // frames of blocks[0] played
    this.held = 0;    // frames in blocks
    this.played = 0;
    this.silent = 0;  // frames of silence since the first block
    this.quanta = 0;
    this.starved = false;
    this.ended = false;
    this.port.onmessage = (e) => {
      if (e.data === null) {
        this.ended = true;
        return;
      }
      if (e.data === 'drop') {
        this.played += this.held;
        this.blocks = [];
        this.offset = this.held = 0;
        return;
      }
      this.blocks.push(e.data);
      this.held += e.data.length / 2;
    };
  }
  process(inputs, outputs) {
    if (this.ended) return false;
    const left = outputs[0][0], right = outputs[0][1] || left, n = left.length;
    const frame = this.played, held = this.held;
    let i = 0;
    while (i < n && this.blocks.length) {
      const block = this.blocks[0], frames = block.length / 2;
      const k = Math.min(n - i, frames - this.offset);
      left.set(block.subarray(this.offset, this.offset + k), i);
      right.set(block.subarray(frames + this.offset, frames + this.offset + k), i);
      i += k;
      this.offset += k;
      if (this.offset == frames) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    this.held -= i;
    this.played += i;
    const starved = i < n;
    if (starved) {
      left.fill(0, i);
      right.fill(0, i);
      if (this.played > 0) this.silent += n - i;
    }
    // Often enough for the page to keep the blocks coming; at once when
    // the sound comes back after silence.
    if (++this.quanta % 8 == 0 || (this.starved && !starved))
      this.port.postMessage({time: currentTime, frame: frame, held: held, played: this.played,
                             silent: this.silent});
    this.starved = starved;
    return true;
  }
}
registerProcessor('zds-player', ZdsPlayer);
`;
  },

  // The audio context the page made at its click, once it runs, plays the
  // module: through an AudioWorklet where the browser has one (the page
  // renders blocks ahead and posts them to it), else through a script
  // processor. Either way the sound
  // is a list of segments, `span` frames from `frame` on heard from context
  // time `time` on, and the position is read against the context's output
  // timestamp (which allows for the output latency).
  zds_web_audio_open__deps: ['$Asyncify', '$zdsWake', '$zdsWorkletCode'],
  zds_web_audio_open: function(frames, rate) {
    var ctx = Module['zdsAudioContext'];
    if (!ctx || ctx.sampleRate != rate) return 0;
    var worklet = ctx.audioWorklet && typeof AudioWorkletNode == 'function';
    if (!worklet && !ctx.createScriptProcessor) return 0;
    return Asyncify.handleSleep(function(wakeUp) {
      var asked = performance.now(), done = false;
      function finish(ok) {
        if (!done) { done = true; zdsWake(wakeUp, ok); }
      }
      var audio = {ctx: ctx, frames: frames, rate: rate, rendered: 0, segments: [], heard: 0};
      function segment(time, frame, span) {
        audio.segments.push({time: time, frame: frame, span: span});
        if (audio.segments.length > 64) audio.segments.shift();
      }
      // The next `frames` frames of the module into two channels' floats.
      function render(left, right) {
        var p = Module['_web_render_audio'](frames) >> 1;
        for (var i = 0; i < frames; ++i) {
          left[i] = HEAP16[p + 2 * i] / 32768;
          right[i] = HEAP16[p + 2 * i + 1] / 32768;
        }
        audio.rendered += frames;
      }
      function scriptProcessor() {
        var node = audio.node = ctx.createScriptProcessor(frames, 0, 2);
        audio.path = 'script';
        node.onaudioprocess = function(e) {
          segment(e.playbackTime, audio.rendered, frames);
          render(e.outputBuffer.getChannelData(0), e.outputBuffer.getChannelData(1));
        };
        node.connect(ctx.destination);
        Module.zdsAudio = audio;
        finish(1);
      }
      // Blocks go to the worklet until it holds this many frames (186 ms):
      // enough for the page's longest turns away from its messages (a
      // refresh's work).
      var ahead = 4 * frames;
      function post() {
        var block = new Float32Array(2 * frames);
        render(block.subarray(0, frames), block.subarray(frames));
        audio.node.port.postMessage(block, [block.buffer]);
      }
      function audioWorklet() {
        // Once a context: a new start of the show plays into the same one.
        if (!ctx.zdsPlayer) {
          var url = URL.createObjectURL(new Blob([zdsWorkletCode()], {type: 'text/javascript'}));
          ctx.zdsPlayer = ctx.audioWorklet.addModule(url);
          ctx.zdsPlayer.then(function() { URL.revokeObjectURL(url); }, function() { URL.revokeObjectURL(url); });
        }
        // A browser that refuses a blob: module (or never answers) gets the
        // script processor.
        function refused() {
          if (done) return;
          if (ctx.createScriptProcessor) scriptProcessor();
          else finish(0);
        }
        setTimeout(refused, 3000);
        ctx.zdsPlayer.then(function() {
          if (done) return;
          try {
            audio.node = new AudioWorkletNode(ctx, 'zds-player', {numberOfInputs: 0, outputChannelCount: [2]});
          } catch (e) {
            return refused();
          }
          audio.path = 'worklet';
          audio.played = audio.silent = 0;
          audio.node.port.onmessage = function(e) {
            var d = e.data;
            segment(d.time, d.frame, d.held);
            audio.played = d.played;
            audio.silent = d.silent;
            while (audio.rendered - d.played < ahead) post();
          };
          while (audio.rendered < ahead) post();
          audio.node.connect(ctx.destination);
          Module.zdsAudio = audio;
          finish(1);
        }, refused);
      }
      (function check() {
        if (ctx.state != 'running') {
          if (performance.now() - asked > 3000) finish(0);
          else setTimeout(check, 20);
          return;
        }
        if (worklet) audioWorklet();
        else scriptProcessor();
      })();
    });
  },

  // The frame heard now: never past the frames the player held (a
  // segment's span) nor those rendered, never backwards.
  zds_web_audio_position: function() {
    var audio = Module.zdsAudio;
    if (!audio) return 0;
    var ctx = audio.ctx, t;
    var stamp = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : null;
    if (stamp && stamp.performanceTime > 0)
      t = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
    else
      t = ctx.currentTime - (ctx.outputLatency || 0);
    var heard = 0;
    for (var i = 0; i < audio.segments.length; ++i) {
      var s = audio.segments[i];
      if (s.time <= t) heard = s.frame + Math.min(s.span, (t - s.time) * audio.rate);
    }
    heard = Math.max(audio.heard, Math.min(heard, audio.rendered));
    audio.heard = heard;
    return heard;
  },

  // Silence at once, for a pause or a seek: the worklet drops the blocks it
  // holds (the script processor holds only the buffer it plays).
  zds_web_audio_flush: function() {
    var audio = Module.zdsAudio;
    if (audio && audio.path == 'worklet') audio.node.port.postMessage('drop');
  },

  zds_web_audio_close: function() {
    var audio = Module.zdsAudio;
    if (!audio) return;
    if (audio.path == 'script') {
      audio.node.onaudioprocess = null;
    } else {
      audio.node.port.onmessage = null;
      audio.node.port.postMessage(null);
    }
    audio.node.disconnect();
  },

  // A stop of the virtual clock: in the page, the picture in the canvas
  // until the page calls Module.zdsContinue(); under node, the picture
  // written to Module.zdsOut as NNNNNNN.rgba.
  zds_web_stop__deps: ['$Asyncify', '$zdsWake', 'zds_web_draw'],
  zds_web_stop: function(tick, refresh, rgba) {
    if (ENVIRONMENT_IS_NODE) {
      var name = Module['zdsOut'] + '/' + String(tick).padStart(7, '0') + '.rgba';
      require('fs').writeFileSync(name, HEAPU8.subarray(rgba, rgba + 320 * 200 * 4));
      return;
    }
    _zds_web_draw(rgba);
    return Asyncify.handleSleep(function(wakeUp) {
      Module['zdsContinue'] = function() { Module['zdsContinue'] = null; zdsWake(wakeUp); };
      if (Module['zdsOnStop']) Module['zdsOnStop'](tick, refresh);
    });
  },

  zds_web_run: function(name, begins) {
    if (Module['zdsOnRun']) Module['zdsOnRun'](UTF8ToString(name), !!begins);
  },

  zds_web_report: function(line) {
    var text = UTF8ToString(line);
    if (Module['zdsReport']) Module['zdsReport'](text);
    else err(text);
  },
});
