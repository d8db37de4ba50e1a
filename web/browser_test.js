// The show's page in the installed Chromium, headless, served from a local
// HTTP server:
//   1. on the virtual clock, stopped at chosen show ticks: the canvas read
//      back equals the same build run as a capture under node, byte for
//      byte, and differs from the native capture in at most a few pixels
//      (WebAssembly's maths library rounds a few functions' last bits
//      otherwise than glibc's); the window closed after the last stop ends
//      the show with its closing lines;
//   2. on the audio clock, through the AudioWorklet and through the script
//      processor: the ticks follow the sound heard, 100 a second, and a tab
//      in the background comes back in step with its music; starved of
//      blocks, the worklet plays silence and the clock stops with it; a
//      page without sound says so and runs the silent clock;
//   3. Esc pressed in each part of the show takes it to its end and the
//      closing lines;
//   4. under node, a package whose module is damaged ends in the show's
//      fatal-error message with exit 1;
//   5. the page as a visitor meets it: settings of other sites are left
//      out and the show plays, bad values of its own are said on the page
//      before the start; opened from a file, with a file missing or
//      damaged on the server, or without WebAssembly it says so on the
//      page; a slow download (served compressed) shows its progress up to
//      100 %; the on-screen controls and the main keyboard's - and + change
//      the volume and skip; "watch again" plays the show again from tick
//      0; and a normal visit logs no error or warning and asks for no file
//      the site lacks.
// It prints what it measured: the pixels that differ from the native
// capture, the work per refresh in the browser, under node and native, the
// tick rate against the audio clock.
//
//   node web/browser_test.js SITE NATIVE_BUILD WORK
// SITE is web.sh's folder of static files, NATIVE_BUILD holds zds-capture,
// WORK gets the pictures (PNG) and the captures.
'use strict';
const {execFileSync, spawnSync} = require('child_process');
const fs = require('fs');
const http = require('http');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [site, native, work] = process.argv.slice(2).map((p) => p && path.resolve(p));
if (!site || !native || !work) {
  console.error('usage: browser_test.js SITE NATIVE_BUILD WORK');
  process.exit(2);
}
fs.mkdirSync(work, {recursive: true});

// A picture in every part of the show the virtual run passes, and the close.
const ticks = [1500, 3600, 7550, 10150, 13000, 18200, 18800, 22000, 36000];
const closeTick = 36001;
// The native capture may differ from the WebAssembly one in this many pixels
// of a picture at most. Measured every 100 ticks through the whole show: 11
// pictures of the return to the lair differ, by 1 to 87 pixels (87 at tick
// 18200), and the rest are equal.
const nativePixelAllowance = 128;
const closing = 'The following may be a DOS/4GW crash, sorry 8)';

let failures = 0;
function fail(what) {
  console.log('FAIL: ' + what);
  failures++;
}

// ---------------------------------------------------------------- the server

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css',
               '.png': 'image/png', '.json': 'application/json', '.data': 'application/octet-stream'};
// The site at /, and under /v/NAME/ the variants of it below: another
// folder, or the same files sent slowly and compressed, as a server that
// serves web.sh's .br or .gz copies does over a slow link.
const variants = {};
const requests = [];  // [path, status]
function serve() {
  const server = http.createServer((req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let root = site, variant = {};
    const v = /^\/v\/([^/]+)(\/.*)$/.exec(name);
    if (v && variants[v[1]]) {
      variant = variants[v[1]];
      root = variant.dir || site;
      name = v[2];
    }
    let file = path.join(root, name === '/' ? 'index.html' : name);
    const ok = file.startsWith(root) && fs.existsSync(file) && fs.statSync(file).isFile();
    requests.push([req.url, ok ? 200 : 404]);
    if (!ok) {
      res.writeHead(404);
      res.end();
      return;
    }
    const headers = {'Content-Type': types[path.extname(file)] || 'application/octet-stream'};
    const accepts = req.headers['accept-encoding'] || '';
    for (const [suffix, encoding] of [['.br', 'br'], ['.gz', 'gzip']]) {
      if (variant.slow !== encoding || !fs.existsSync(file + suffix) || !accepts.includes(encoding)) continue;
      file += suffix;
      headers['Content-Encoding'] = encoding;
      break;
    }
    res.writeHead(200, headers);
    if (variant.cut === path.basename(file)) {  // the connection lost half way
      res.write(fs.readFileSync(file).subarray(0, 1 << 20));
      setTimeout(() => res.destroy(), 100);
      return;
    }
    if (!variant.slow) {
      fs.createReadStream(file).pipe(res);
      return;
    }
    const data = fs.readFileSync(file);
    let at = 0;
    (function more() {
      if (at >= data.length) return res.end();
      res.write(data.subarray(at, at += 32768));
      setTimeout(more, 20);  // about 1.6 MB a second
    })();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ---------------------------------------------------------------- helpers

async function until(page, what, test, seconds) {
  try {
    await page.waitForFunction(test, {timeout: seconds * 1000, polling: 50});
    return true;
  } catch (e) {
    fail(what + ' (not within ' + seconds + ' s); page console: ' +
         JSON.stringify(await page.evaluate(() => window.zds && window.zds.console)));
    return false;
  }
}

// A page at its first screen, with what it logs: errors and warnings.
// `prepare` runs in the page before its own scripts.
async function load(browser, url, prepare) {
  const page = await browser.newPage();
  await page.setViewport({width: 1024, height: 640});
  page.logged = [];
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warn') page.logged.push(m.type() + ': ' + m.text());
  });
  page.on('pageerror', (e) => fail('page error: ' + e.message));
  if (prepare) await page.evaluateOnNewDocument(prepare);
  await page.goto(url);
  return page;
}

// What the sound path hands the speaker, tapped beside it: the loudest
// sample of the last block heard, and the page's clocks.
async function tapSound(page) {
  await page.evaluate(() => {
    const audio = Module.zdsAudio;
    audio.tap = audio.ctx.createAnalyser();
    audio.node.connect(audio.tap);
  });
  return {
    loudness: () => page.evaluate(() => {
      const d = new Float32Array(Module.zdsAudio.tap.fftSize);
      Module.zdsAudio.tap.getFloatTimeDomainData(d);
      return Math.max(...d.map(Math.abs));
    }),
    clocks: () => page.evaluate(() => window.zds.clocks()),
  };
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

async function open(browser, base, query, prepare) {
  const page = await load(browser, base + '/' + query, prepare);
  await page.waitForFunction('window.zds.ready', {timeout: 60000});
  await page.click('#start');
  return page;
}

const pageText = (page) => page.evaluate(() => document.body.innerText);

function canvasRgba(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return btoa(s);
  }).then((b64) => Buffer.from(b64, 'base64'));
}

function differingPixels(a, b) {
  let n = 0;
  for (let i = 0; i < a.length; i += 4)
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) n++;
  return n;
}

// A program's stderr; it must exit 0.
function run(program, args) {
  const r = spawnSync(program, args, {cwd: work, encoding: 'utf8', maxBuffer: 1 << 24});
  if (r.status !== 0) fail(path.basename(program) + ' exited ' + r.status + ': ' + (r.stderr || '').slice(-300));
  return r.stderr || '';
}

const name7 = (t) => String(t).padStart(7, '0');
const workPer = (ms, refreshes) => (ms / refreshes).toFixed(3) + ' ms';

// ---------------------------------------------------------------- the runs

// 1. The virtual clock, against node and native captures of the same ticks.
async function virtualRun(browser, base) {
  const page = await open(browser, base, '?clock=virtual&at=' + ticks.join(',') + '&close=' + closeTick);
  const shots = path.join(work, 'shots');
  fs.mkdirSync(shots, {recursive: true});
  const browserPictures = {};
  for (const tick of ticks) {
    if (!await until(page, 'the stop at tick ' + tick, `window.zds.stopped && window.zds.stopped.tick == ${tick}`,
                     120))
      return null;
    browserPictures[tick] = await canvasRgba(page);
    const png = await page.evaluate(() => document.getElementById('canvas').toDataURL('image/png'));
    fs.writeFileSync(path.join(shots, name7(tick) + '.png'), Buffer.from(png.split(',')[1], 'base64'));
    if (tick === 22000) await page.screenshot({path: path.join(shots, 'page_' + name7(tick) + '.png')});
    await page.evaluate(() => window.zds.continue());
  }
  if (await until(page, 'the end after the close', 'window.zds.ended', 60)) {
    const state = await page.evaluate(() => window.zds);
    if (state.exitStatus !== 0) fail('the virtual run exited ' + state.exitStatus);
    if (!state.console.includes('The End!\n' + closing)) fail('the virtual run: no closing lines');
  }
  const reports = await page.evaluate(() => window.zds.reports);
  await page.close();

  // The same build under node.
  const nodeDir = path.join(work, 'node');
  const nodeErr = run('node', ['--no-experimental-fetch', path.join(__dirname, 'node_capture.js'), site, nodeDir,
                               ticks.join(','), String(closeTick)]);
  // The native capture, after it.
  const nativeDir = path.join(work, 'native');
  const nativeReport = run(path.join(native, 'zds-capture'),
                           ['--frames', nativeDir, '--at', ticks.join(','), '--keys', 'close@' + closeTick]);

  // The work per refresh, one run after the other: the page's and node's
  // own count of their show work up to the last stop, the native capture's
  // whole run (its loading too, so a little more).
  const showWork = (reportLines) => {
    const m = /stop at tick \d+: refresh (\d+), ([\d.]+) ms of show work\s*$/.exec(reportLines);
    return m ? workPer(Number(m[2]), Number(m[1])) : '?';
  };
  const rendered = /rendered (\d+) frames in ([\d.]+) s/.exec(nativeReport);
  console.log('work per refresh to tick ' + ticks[ticks.length - 1] + ': page ' + showWork(reports.join('\n')) +
              ', node ' + showWork(nodeErr.split('\n').filter((l) => l.startsWith('stop')).join('\n')) +
              ', native ' + (rendered ? workPer(Number(rendered[2]) * 1000, Number(rendered[1])) : '?'));

  const diffs = [];
  for (const tick of ticks) diffs.push(tick + ': ' + againstCaptures('tick ' + tick, tick, browserPictures[tick]));
  console.log('pixels differing from the native capture, by tick: ' + diffs.join(', '));
  return reports;
}

// The page's picture at a tick against the captures of the virtual run (the
// show played from its start): equal to node's, byte for byte, and within
// the allowance of the native one. The pixels that differ from the native.
function againstCaptures(what, tick, picture) {
  const nodePicture = fs.readFileSync(path.join(work, 'node', name7(tick) + '.rgba'));
  if (!picture.equals(nodePicture))
    fail(what + ': the page\'s picture differs from the capture under node in ' +
         differingPixels(picture, nodePicture) + ' pixels');
  const nativePicture = execFileSync('convert', [path.join(work, 'native', name7(tick) + '.png'), '-depth', '8',
                                                 '-alpha', 'on', 'rgba:-'], {maxBuffer: 1 << 24});
  const n = differingPixels(picture, nativePicture);
  if (n > nativePixelAllowance)
    fail(what + ': ' + n + ' pixels differ from the native capture (allowed ' + nativePixelAllowance + ')');
  return n;
}

// 1b. Starts part-way and seeks, on the virtual clock: the pictures after
// them are the ones the show makes played from its start. A start skips the
// stops before it; a seek back makes the stops it goes back over again.
const seekCost = /seek from tick (\d+) to tick (\d+) took ([\d.]+) ms/;
async function startRun(browser, base) {
  const cases = [
    // the page's start, its stops (the first ones before the start), the stops made
    ['ride', [18200, 22000], [22000]],
    ['bridge', [10150, 13000, 18200], [13000, 18200]],
    ['5:50', [36000], [36000]],
  ];
  for (const [start, at, made] of cases) {
    const last = at[at.length - 1];
    const page = await open(browser, base, '?clock=virtual&start=' + start + '&at=' + at.join(',') + '&close=' + (last + 1));
    for (const tick of made) {
      if (!await until(page, 'start=' + start + ': the stop at ' + tick, 'window.zds.stopped', 120)) break;
      const stop = await page.evaluate(() => window.zds.stopped.tick);
      if (stop !== tick) fail('start=' + start + ': the stop at ' + stop + ' instead of ' + tick);
      else againstCaptures('start=' + start + ', tick ' + tick, tick, await canvasRgba(page));
      await page.evaluate(() => window.zds.continue());
    }
    await until(page, 'start=' + start + ': the end after the close', 'window.zds.ended', 60);
    await page.close();
  }
}

// The seeks at the stops, by the keys and by the bar: what is done at a stop,
// and the stop that comes next.
async function seekRun(browser, base) {
  const page = await open(browser, base, '?clock=virtual&at=1500,3600,13000,18800,22000,36000&close=36001');
  const key = (code, shift) => async () => {
    if (shift) await page.keyboard.down('ShiftLeft');
    await page.keyboard.press(code);
    if (shift) await page.keyboard.up('ShiftLeft');
  };
  // The bar, pressed where one show tick is and let go where another is: it
  // seeks on the release.
  const bar = (from, to) => async () => {
    await page.mouse.move(100, 100);
    await page.mouse.move(110, 110);
    await page.waitForSelector('#seek:not([hidden])', {visible: true, timeout: 5000});
    const box = await (await page.$('#track')).boundingBox();
    const total = await page.evaluate(() => Module._web_show_length());
    const x = (tick) => box.x + box.width * tick / total;
    await page.mouse.move(x(from), box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(x(to), box.y + box.height / 2, {steps: 4});
    await page.mouse.up();
  };
  const steps = [
    // at the stop, what is done, the next stop
    [1500, key('PageDown'), 3600],             // the logo's chapter, before it
    [3600, key('Home'), 1500],                 // the start: the stops made again
    [1500, async () => {}, 3600],
    [3600, bar(1000, 12000), 13000],           // dragged on over the story to the bridge
    [13000, key('ArrowRight', true), 18800],  // 30 s on
    [18800, key('ArrowLeft'), 18800],          // 5 s back: the stop again
    [18800, async () => {}, 22000],
    [22000, key('BracketLeft'), 22000],        // the ride's start: the stop again
    [22000, async () => {}, 36000],
  ];
  if (!await until(page, 'the first stop of the seeks', 'window.zds.stopped', 120)) return page.close();
  for (const [tick, act, next] of steps) {
    const stop = await page.evaluate(() => window.zds.stopped && window.zds.stopped.tick);
    if (stop !== tick) {
      fail('the seeks: the stop at ' + stop + ' instead of ' + tick);
      break;
    }
    againstCaptures('the seeks, at ' + tick, tick, await canvasRgba(page));
    await act();
    await page.evaluate(() => window.zds.continue());
    if (!await until(page, 'the seeks: the stop at ' + next + ' after ' + tick,
                     `window.zds.stopped && window.zds.stopped.tick == ${next}`, 120))
      break;
  }
  againstCaptures('the seeks, at 36000', 36000, await canvasRgba(page));
  await page.evaluate(() => window.zds.continue());
  await until(page, 'the seeks: the end after the close', 'window.zds.ended', 60);
  const seeks = (await page.evaluate(() => window.zds.reports)).filter((l) => seekCost.test(l));
  console.log('seeks on the virtual clock: ' + seeks.join(' | '));
  await page.close();
}

// What the seeks cost in the page on the silent clock, in ms from the seek
// to the first picture at its tick: a start at each chapter (running ahead
// from the music's start), and a seek back to each from the next one's start
// (falling through to the end, then running ahead).
async function seekCosts(browser, base) {
  const probe = await load(browser, base + '/');
  await probe.waitForFunction('window.zds.ready', {timeout: 60000});
  const chapters = await probe.evaluate(() => window.zds.chapters);
  await probe.close();
  const cost = (lines, tick) => {
    const m = lines.map((l) => seekCost.exec(l)).find((m) => m && Number(m[2]) === tick);
    return m ? Number(m[3]) : null;
  };
  const starts = [], backs = [];
  for (const c of chapters.slice(1)) {
    const page = await open(browser, base, '?clock=silent&start=' + c.name);
    if (await until(page, 'start=' + c.name, `window.zds.reports.some((l) => / to tick ${c.tick} took/.test(l))`, 60))
      starts.push([c.name, cost(await page.evaluate(() => window.zds.reports), c.tick)]);
    await page.close();
  }
  const page = await open(browser, base, '?clock=silent&start=shadows');
  const last = chapters[chapters.length - 1].tick;
  await until(page, 'start=shadows', `window.zds.reports.some((l) => / to tick ${last} took/.test(l))`, 60);
  for (const c of chapters.slice(0, -1).reverse()) {
    const seen = await page.evaluate(() => window.zds.reports.length);
    await page.evaluate((tick) => window.zds.seekTo(tick), c.tick);
    if (!await until(page, 'a seek back to ' + c.name,
                     `window.zds.reports.slice(${seen}).some((l) => / to tick ${c.tick} took/.test(l))`, 60))
      break;
    backs.push([c.name, cost(await page.evaluate((n) => window.zds.reports.slice(n), seen), c.tick)]);
    await pause(300);
  }
  await page.close();
  const worst = (list) => list.reduce((w, x) => (x[1] > w[1] ? x : w), ['', -1]);
  for (const [label, list] of [['start at', starts], ['seek back to', backs]])
    console.log('cost of a ' + label + ' each chapter (ms): ' + list.map(([n, ms]) => n + ' ' + ms).join(', ') +
                '; worst ' + worst(list).join(' '));
}

// 2. The audio clock: the ticks against the sound heard and the wall, on
// both of the page's sound paths.
const soundPaths = [
  // A normal visit: the AudioWorklet, and no word in the console of the
  // deprecated script processor.
  {name: 'worklet', path: 'worklet'},
  // The older path, in a browser without the worklet and in one that
  // refuses the worklet's blob: module.
  {name: 'no worklet', path: 'script', prepare: () => { delete window.AudioWorkletNode; }},
  {name: 'module refused', path: 'script',
   prepare: () => { AudioWorklet.prototype.addModule = () => Promise.reject(new DOMException('refused')); }},
];

async function audioRun(browser, base, {name: label, path: expected, prepare}) {
  const page = await open(browser, base, '', prepare);
  if (!await until(page, label + ': the first run on the audio clock', 'window.zds.run == "create_run"', 60))
    return;
  const state = await page.evaluate(() => ({errors: window.zds.errors,
                                             path: Module.zdsAudio && Module.zdsAudio.path}));
  if (state.path !== expected) {
    fail(label + ': the page plays its sound by ' + state.path + ': ' + state.errors.trim());
    await page.close();
    return;
  }
  // The browser's own messages (its deprecation warnings among them), the
  // ones logged so far too.
  const logged = [];
  const cdp = await page.target().createCDPSession();
  cdp.on('Log.entryAdded', (e) => logged.push(e.entry.text));
  await cdp.send('Log.enable');
  const {loudness, clocks} = await tapSound(page);
  await pause(500);
  const a = await clocks();
  let peak = 0;
  for (let i = 0; i < 8; i++, await pause(500)) peak = Math.max(peak, await loudness());
  const b = await clocks();
  const heardSeconds = (b.heard - a.heard) / 44100;
  const wallSeconds = (b.wall - a.wall) / 1000;
  const perHeard = (b.tick - a.tick) / heardSeconds;
  console.log(label + ': audio clock: ' + (b.tick - a.tick) + ' ticks over ' + heardSeconds.toFixed(3) +
              ' s heard (' + perHeard.toFixed(1) + ' a second), ' + wallSeconds.toFixed(3) + ' s on the wall (' +
              ((b.tick - a.tick) / wallSeconds).toFixed(1) + ' a second), ' + (b.refreshes - a.refreshes) +
              ' refreshes drawn; context ' + a.audioState + '; loudest sample ' + peak.toFixed(3));
  // The ticks are counted from the frames heard: whole ticks only, so one
  // tick either side at the two readings.
  if (Math.abs(b.tick - a.tick - heardSeconds * 100) > 2)
    fail(label + ': the ticks do not follow the sound heard: ' + perHeard.toFixed(1) + ' a second');
  if (heardSeconds < wallSeconds / 2)
    fail(label + ': the sound is not being played: ' + heardSeconds + ' s in ' + wallSeconds);
  if (peak < 0.01) fail(label + ': the sound is silent (loudest sample ' + peak + ')');
  const colours = new Set();
  const picture = await canvasRgba(page);
  for (let i = 0; i < picture.length; i += 4) colours.add(picture.readUInt32LE(i));
  if (colours.size < 16) fail(label + ': the canvas on the audio clock shows ' + colours.size + ' colours');
  const shot = 'page_audio_clock_' + label.replace(/ /g, '_') + '.png';
  await page.screenshot({path: path.join(work, 'shots', shot)});

  // A tab in the background: the music goes on, and the show with it at
  // whatever pace the browser gives it; back in front, both are in step.
  const inFront = await browser.newPage();
  await inFront.bringToFront();
  await pause(3000);
  const hidden = await page.evaluate(() => document.visibilityState);
  const c = await clocks();
  await page.bringToFront();
  await inFront.close();
  await pause(1000);
  const d = await clocks();
  const behind = (x) => x.heard / 441 - x.tick;  // constant while the ticks follow the sound
  console.log(label + ': in the background (' + hidden + ') 3 s: ' + (c.tick - b.tick) + ' ticks, ' +
              ((c.heard - b.heard) / 44100).toFixed(3) + ' s heard; back in front 1 s: ' + (d.tick - c.tick) +
              ' ticks, ' + (d.refreshes - c.refreshes) + ' refreshes drawn');
  if (hidden !== 'hidden') fail(label + ': the page did not go to the background: ' + hidden);
  if (c.heard - b.heard < 44100) fail(label + ': the music stopped in the background');
  if (Math.abs(behind(d) - behind(a)) > 2)
    fail(label + ': back in front, the ticks are not in step with the sound');
  if (d.refreshes <= c.refreshes) fail(label + ': back in front, the picture is not drawn');

  // The worklet's blocks held back for longer than its store of sound
  // lasts, the show running on: the worklet plays silence meanwhile, and the
  // clock stops with the music, never past the frames played, instead of
  // running on. Afterwards the frames heard and the silence add up to the
  // context's time (to within a report of the worklet and a refresh).
  if (expected === 'worklet') {
    const sound = () => page.evaluate(() => ({heard: Module.zdsAudio.heard, silent: Module.zdsAudio.silent,
                                              time: Module.zdsAudio.ctx.currentTime,
                                              tick: window.zds.clocks().tick}));
    const e = await sound();
    await page.evaluate(() => {
      const audio = Module.zdsAudio, port = audio.node.port, held = [], post = port.postMessage;
      const ahead = [], silent = audio.silent;
      port.postMessage = (block, transfer) => held.push([block, transfer]);
      // Once the worklet says it plays silence, its frames played stand still.
      const look = setInterval(() => {
        if (audio.silent > silent && audio.heard > audio.played) ahead.push(audio.heard - audio.played);
      }, 5);
      audio.release = () => {
        clearInterval(look);
        port.postMessage = post;
        for (const [block, transfer] of held) port.postMessage(block, transfer);
        return ahead;
      };
    });
    await pause(600);
    const ahead = await page.evaluate(() => Module.zdsAudio.release());
    await pause(1000);
    const f = await sound();
    const silent = f.silent - e.silent, heard = f.heard - e.heard, context = (f.time - e.time) * 44100;
    console.log('worklet: blocks held back 600 ms: ' + silent + ' frames of silence, ' + heard.toFixed(0) +
                ' heard, ' + context.toFixed(0) + ' of context time, ' + (f.tick - e.tick) + ' ticks');
    if (silent <= 0) fail('worklet: blocks held back 600 ms, no silence played');
    if (ahead.length)
      fail('worklet: in the silence the clock ran up to ' + Math.max(...ahead).toFixed(0) + ' frames past it');
    if (Math.abs(heard + silent - context) > 3000)
      fail('worklet: the clock does not stop with the music: ' + (context - silent - heard).toFixed(0) +
           ' frames adrift');
  }
  await page.close();
  const warnings = logged.filter((t) => /ScriptProcessor/.test(t));
  console.log(label + ': the browser\'s messages: ' + (logged.length ? JSON.stringify(logged) : 'none'));
  if (expected === 'worklet' && warnings.length)
    fail('a normal visit warns of the script processor: ' + warnings[0]);
}

// 2a. A pause on the audio clock, by Space and by the on-screen button: the
// ticks hold and the sound is silent while paused; after it the ticks follow
// the sound heard again.
async function pauseRun(browser, base) {
  const page = await open(browser, base, '');
  if (!await until(page, 'the pause: the first run', 'window.zds.run == "create_run"', 60)) return page.close();
  const {loudness, clocks} = await tapSound(page);
  const button = async () => {
    await page.mouse.move(200, 200);
    await page.mouse.move(210, 210);
    await page.click('#pause');
  };
  const ways = [['Space', () => page.keyboard.press('Space')], ['the pause button', button]];
  for (const [what, act] of ways) {
    await pause(1000);
    await act();
    await pause(150);  // within the 186 ms of blocks the worklet held: they must be dropped
    const a = await clocks();
    let peak = 0;
    for (let i = 0; i < 4; i++, await pause(250)) peak = Math.max(peak, await loudness());
    const b = await clocks();
    if (b.tick !== a.tick || !await page.evaluate(() => Module._web_paused()))
      fail('paused by ' + what + ', the ticks go on: ' + a.tick + ' to ' + b.tick);
    if (peak > 0.001) fail('paused by ' + what + ', the sound plays on (loudest sample ' + peak + ')');
    await act();
    await pause(800);
    const c = await clocks();
    await pause(3000);
    const d = await clocks();
    const heard = (d.heard - c.heard) / 44100;
    console.log('after a pause by ' + what + ': ' + (d.tick - c.tick) + ' ticks over ' + heard.toFixed(3) +
                ' s heard; paused: ' + (b.tick - a.tick) + ' ticks in ' + ((b.wall - a.wall) / 1000).toFixed(2) +
                ' s, loudest sample ' + peak.toFixed(4));
    if (Math.abs(d.tick - c.tick - heard * 100) > 2 || heard < 2)
      fail('after a pause by ' + what + ', the ticks do not follow the sound heard: ' + (d.tick - c.tick) +
           ' ticks in ' + heard.toFixed(3) + ' s');
  }
  await page.close();
}

// 2b. A page that cannot play sound: the silent clock, and it says so.
async function soundlessRun(browser, base) {
  const page = await browser.newPage();
  page.on('pageerror', (e) => fail('page error: ' + e.message));
  await page.evaluateOnNewDocument(() => { delete window.AudioContext; delete window.webkitAudioContext; });
  await page.goto(base + '/');
  await page.waitForFunction('window.zds.ready', {timeout: 60000});
  await page.click('#start');
  if (!await until(page, 'the first run without sound', 'window.zds.run == "create_run"', 60)) return;
  const a = await page.evaluate(() => window.zds.clocks());
  await pause(2000);
  const b = await page.evaluate(() => window.zds.clocks());
  const errors = await page.evaluate(() => window.zds.errors);
  await page.close();
  if (!errors.includes('cannot play sound')) fail('without sound, the page does not say so: ' + errors);
  const rate = (b.tick - a.tick) / ((b.wall - a.wall) / 1000);
  console.log('without sound: ' + rate.toFixed(1) + ' ticks a second on the wall');
  if (b.tick <= a.tick) fail('without sound, the ticks do not advance');
}

// 2c. The address's settings: other sites' are left out and the show plays;
// the show's own are read as typed (any case, commas encoded); a bad value
// is said on the page before the start, and the show plays without it.
// The start by a click, a tap, Enter or Space.
async function settingsRun(browser, base) {
  const cases = [
    // query, the settings the machine gets, what the page says before the start
    ['?fbclid=x', 'clock=audio', null],
    ['?utm_source=a&Clock=Silent', 'clock=silent', null],
    ['?clock=VIRTUAL&at=100%2C200&close=300', 'clock=virtual&at=100,200&close=300', null],
    ['?clock=fast', 'clock=audio', 'clock=fast: the clock is audio, silent or virtual'],
    ['?clock=virtual&at=12x', 'clock=virtual', 'at=12x: show ticks'],
    ['?close=', 'clock=audio', 'close=: a show tick'],
    ['?at=100', 'clock=audio', 'at=100: the show stops at ticks only on clock=virtual'],
    // the start, read by the show itself
    ['?start=Ride&clock=silent', 'clock=silent', null],
    ['?start=chasm', 'clock=audio', 'start=chasm: --start takes seconds, m:ss or a chapter\'s name'],
    ['?start=9:00', 'clock=audio', 'start=9:00: --start 9:00 is past the show\'s end'],
  ];
  const starts = [(page) => page.click('#start'), (page) => page.keyboard.press('Enter'),
                  (page) => page.keyboard.press('Space'), (page) => page.touchscreen.tap(512, 320)];
  for (const [i, [query, machine, said]] of cases.entries()) {
    const page = await load(browser, base + '/' + query);
    await page.waitForFunction('window.zds.ready', {timeout: 60000});
    const before = await pageText(page);
    const settings = await page.evaluate(() => window.zds.settings.query);
    if (settings !== machine) fail(query + ': the machine gets ' + settings + ', not ' + machine);
    if (said ? !before.includes(said) : before.includes('settings the show cannot use'))
      fail(query + ': before the start the page says ' + JSON.stringify(before));
    await starts[i % starts.length](page);
    if (await until(page, query + ' starting the show', '/Installing Keyboard Handler/.test(window.zds.console)', 60)) {
      const state = await page.evaluate(() => window.zds);
      if (state.ended || state.failed) fail(query + ': the show did not play: ' + (state.failed || state.errors));
    }
    await page.close();
  }
}

// 3. Esc in the story, in the ride and in the shadows: the show's end.
async function escRun(browser, base) {
  const page = await open(browser, base, '?clock=silent');
  const steps = [['create_run', 'coaster_run'], ['coaster_run', 'shadows_run']];
  for (const [from, to] of steps) {
    if (!await until(page, 'the run ' + from, `window.zds.run == "${from}"`, 60)) return;
    await pause(1000);
    await page.keyboard.press('Escape');
    if (!await until(page, 'Esc in ' + from + ' reaching ' + to, `window.zds.run == "${to}"`, 60)) return;
  }
  await pause(1000);
  await page.keyboard.press('Escape');
  if (await until(page, 'the end after Esc in the shadows', 'window.zds.ended', 60)) {
    const state = await page.evaluate(() => window.zds);
    if (state.exitStatus !== 0) fail('Esc: the show exited ' + state.exitStatus);
    if (!state.console.endsWith('The End!\n' + closing + '\n\n') && !state.console.endsWith('The End!\n' + closing + '\n'))
      fail('Esc: no closing lines at the end: ' + JSON.stringify(state.console.slice(-120)));
    console.log('Esc: runs ended ' + state.runsEnded.join(' '));
  }
  await page.close();
}

// 4. A damaged data package, under node: the show's fatal-error path, exit 1.
function damagedData() {
  const copy = path.join(work, 'damaged');
  fs.mkdirSync(copy, {recursive: true});
  for (const f of ['zds-web.js', 'zds-web.wasm', 'zds-web-data.js', 'zds-web.data'])
    fs.copyFileSync(path.join(site, f), path.join(copy, f));
  const loader = fs.readFileSync(path.join(copy, 'zds-web-data.js'), 'utf8');
  const at = /"filename":\s*"\/music\/ducksin.xm",\s*"start":\s*(\d+)/.exec(loader);
  if (!at) return fail('no module in the data package\'s list');
  const data = fs.readFileSync(path.join(copy, 'zds-web.data'));
  data.fill(0, Number(at[1]), Number(at[1]) + 17);  // the module's signature
  fs.writeFileSync(path.join(copy, 'zds-web.data'), data);
  const r = spawnSync('node', ['--no-experimental-fetch', path.join(__dirname, 'node_capture.js'), copy,
                               path.join(copy, 'out'), '100'], {encoding: 'utf8'});
  if (r.status !== 1 || !r.stderr.includes('Garrow Error : Vould not load module'))
    fail('a damaged module: exit ' + r.status + ', ' + JSON.stringify(r.stderr.slice(-200)));
}

// ---------------------------------------------------------------- the visitor's page

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return ((c ^ 0xffffffff) >>> 0).toString(16).padStart(8, '0');
}

// A copy of the site (links to its files) with some files left out or
// replaced; `listed` also writes the list of files as web.sh would.
function variant(name, {without = [], replace = {}, listed = false}) {
  const dir = path.join(work, 'variants', name);
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  for (const f of fs.readdirSync(site)) {
    if (without.includes(f) || f.endsWith('.gz') || f.endsWith('.br')) continue;
    if (replace[f]) fs.writeFileSync(path.join(dir, f), replace[f]);
    else fs.symlinkSync(path.join(site, f), path.join(dir, f));
  }
  if (listed) {
    const list = JSON.parse(fs.readFileSync(path.join(site, 'zds-web-files.json'), 'utf8'));
    for (const f of Object.keys(list)) {
      const bytes = fs.readFileSync(path.join(dir, f));
      list[f] = {bytes: bytes.length, crc32: crc32(bytes)};
    }
    fs.rmSync(path.join(dir, 'zds-web-files.json'));
    fs.writeFileSync(path.join(dir, 'zds-web-files.json'), JSON.stringify(list));
  }
  variants[name] = {dir: fs.realpathSync(dir)};
  return '/v/' + name + '/';
}

// A page that cannot play the show says why, on the page, in plain words.
async function failingPages(browser, base) {
  const wasm = Buffer.from(fs.readFileSync(path.join(site, 'zds-web.wasm')));
  wasm[wasm.length >> 1] ^= 0xff;
  const data = Buffer.from(fs.readFileSync(path.join(site, 'zds-web.data')));
  const module = /"filename":\s*"\/music\/ducksin.xm",\s*"start":\s*(\d+)/.exec(
      fs.readFileSync(path.join(site, 'zds-web-data.js'), 'utf8'));
  data.fill(0, Number(module[1]), Number(module[1]) + 17);  // the module's signature
  variants.cut = {cut: 'zds-web.data'};
  const cases = [
    // where, what the page says, whether it says so only after the start
    ['file://' + site + '/index.html', 'This page has to be served over HTTP', false],
    [base + variant('no-data', {without: ['zds-web.data']}), 'zds-web.data is missing on the server', false],
    [base + variant('no-wasm', {without: ['zds-web.wasm']}), 'zds-web.wasm is missing on the server', false],
    [base + variant('bad-wasm', {replace: {'zds-web.wasm': wasm}}), 'zds-web.wasm on the server is damaged', false],
    [base + variant('bad-data', {replace: {'zds-web.data': data}}), 'zds-web.data on the server is damaged', false],
    // damaged when it was built: the show's own fatal error, and a plain line
    [base + variant('bad-build', {replace: {'zds-web.data': data}, listed: true}),
     ['ducksin.xm: is not an XM module', 'Garrow Error : Vould not load module', 'The show\'s data did not load'], true],
    [base + '/v/cut/', 'The download of zds-web.data broke off', false],
    [base + '/?no-webassembly', 'This browser cannot run the show', false],
  ];
  for (const [url, said, afterStart] of cases) {
    const page = await browser.newPage();
    await page.setViewport({width: 1024, height: 640});
    if (url.endsWith('no-webassembly')) await page.evaluateOnNewDocument(() => { delete window.WebAssembly; });
    await page.goto(url);
    if (afterStart) {
      await page.waitForFunction('window.zds.ready', {timeout: 60000});
      await page.click('#start');
    }
    const says = [].concat(said).map((t) => `document.body.innerText.includes(${JSON.stringify(t)})`).join(' && ');
    if (!await until(page, url + ' saying ' + JSON.stringify(said), says, 60))
      console.log('  the page says: ' + JSON.stringify(await pageText(page)));
    await page.close();
  }
}

// A slow link, the files sent compressed: the bar moves, and reaches 100 %.
async function progressRun(browser, base) {
  for (const encoding of ['br', 'gzip']) {
    variants['slow-' + encoding] = {slow: encoding};
    const page = await load(browser, base + '/v/slow-' + encoding + '/');
    if (await until(page, 'the slow download (' + encoding + ')', 'window.zds.ready', 120)) {
      const seen = await page.evaluate(() => window.zds.progress);
      const bar = await page.evaluate(() => document.getElementById('progress').getAttribute('aria-valuenow'));
      const text = await pageText(page);
      const line = text.match(/[^\n]*100 %[^\n]*/);
      console.log('progress on a slow link (' + encoding + '): ' + seen.length + ' steps, the page says ' +
                  JSON.stringify(line && line[0]));
      if (!seen.some((p) => p > 0 && p < 100))
        fail(encoding + ': the slow download shows no progress between 0 and 100: ' + seen);
      if (bar !== '100' || !text.includes('(100 %)')) fail(encoding + ': the bar does not reach 100 %: ' + bar);
    }
    await page.close();
  }
}

// A normal visit, with the controls: the volume from the screen and from
// the main keyboard, and a skip; and nothing logged, nothing missing.
async function visitRun(browser, base) {
  const from = requests.length;
  const page = await open(browser, base, '');
  if (!await until(page, 'the show on a normal visit', 'window.zds.run == "create_run"', 60)) return;
  const volume = () => page.evaluate(() => window.zds.clocks().volume);
  const steps = [
    // what the visitor does, the change of the volume
    ['the on-screen volume up', () => page.click('#volume-up'), +1],
    ['the on-screen volume down', () => page.click('#volume-down'), -1],
    ['the main keyboard\'s -', () => page.keyboard.press('Minus'), -1],
    ['the main keyboard\'s = (+)', () => page.keyboard.press('Equal'), +1],
    ['the keypad\'s +', () => page.keyboard.press('NumpadAdd'), +1],
  ];
  for (const [what, act, change] of steps) {
    const before = await volume();
    await page.mouse.move(300, 300);
    await page.mouse.move(310, 310);
    await act();
    if (!await until(page, what + ' changing the volume from ' + before,
                     `window.zds.clocks().volume === ${before + change}`, 10))
      console.log('  the volume is ' + await volume());
  }
  // Skipped through to the end, and watched again, with its sound.
  for (const [from, to] of [['create_run', 'coaster_run'], ['coaster_run', 'shadows_run'], ['shadows_run', null]]) {
    await pause(1000);  // past the run's start, where the ride and the shadows reset the clock
    await page.click('#skip');
    if (!await until(page, 'the on-screen skip in ' + from, to ? `window.zds.run == "${to}"` : 'window.zds.ended', 60))
      break;
  }
  if (await page.evaluate(() => window.zds.ended)) {
    await page.click('#again');
    if (await until(page, 'watched again, the first run', 'window.zds.run == "create_run"', 60)) {
      await until(page, 'watched again, the sound heard', 'window.zds.clocks().heard > 44100', 30);
      const state = await page.evaluate(() => ({path: Module.zdsAudio && Module.zdsAudio.path,
                                                ended: window.zds.runsEnded}));
      if (state.path !== 'worklet' || state.ended.length)
        fail('watched again: the sound by ' + state.path + ', runs ended ' + state.ended.join(' '));
    }
  }
  await page.close();
  console.log('a normal visit logs ' + (page.logged.length ? page.logged.join(' | ') : 'no error or warning'));
  if (page.logged.length) fail('a normal visit logs: ' + page.logged.join(' | '));
  const missing = requests.slice(from).filter(([, status]) => status !== 200);
  if (missing.length) fail('a normal visit asks for files the site lacks: ' + missing.map(([u]) => u).join(' '));
}

// "Watch again": a fresh start from tick 0, the same picture at the same
// tick as the first time, byte for byte.
async function againRun(browser, base) {
  const page = await open(browser, base, '?clock=virtual&at=1500&close=1501');
  const pictures = [], consoles = [];
  for (const round of [1, 2]) {
    if (!await until(page, 'the stop at tick 1500 of play ' + round, 'window.zds.stopped', 120)) break;
    pictures.push(await canvasRgba(page));
    await page.evaluate(() => window.zds.continue());
    if (!await until(page, 'the end of play ' + round, 'window.zds.ended', 60)) break;
    const state = await page.evaluate(() => window.zds);
    consoles.push(state.console);
    if (state.exitStatus !== 0 || !state.console.startsWith('ZDS  ---') || !state.console.includes(closing))
      fail('play ' + round + ': exit ' + state.exitStatus + ', console ' + JSON.stringify(state.console));
    if (round === 1) {
      if (!(await pageText(page)).includes('Watch again')) fail('the end shows no "Watch again"');
      await page.click('#again');
    }
  }
  if (pictures.length === 2 && !pictures[0].equals(pictures[1]))
    fail('watched again, the picture at tick 1500 differs in ' + differingPixels(pictures[0], pictures[1]) + ' pixels');
  if (consoles.length === 2 && consoles[0] !== consoles[1])
    fail('watched again, the console differs: ' + JSON.stringify(consoles));
  await page.close();
}

(async () => {
  damagedData();
  const server = await serve();
  const base = 'http://127.0.0.1:' + server.address().port;
  const browser = await puppeteer.launch({
    executablePath: process.env.ZDS_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--autoplay-policy=no-user-gesture-required'],
  });
  try {
    const reports = await virtualRun(browser, base);
    if (reports) console.log('page reports: ' + reports.join(' | '));
    if (reports) {
      await startRun(browser, base);
      await seekRun(browser, base);
    }
    await pauseRun(browser, base);
    await seekCosts(browser, base);
    for (const row of soundPaths) await audioRun(browser, base, row);
    await soundlessRun(browser, base);
    await settingsRun(browser, base);
    await escRun(browser, base);
    await failingPages(browser, base);
    await progressRun(browser, base);
    await visitRun(browser, base);
    await againRun(browser, base);
  } finally {
    await browser.close();
    server.close();
  }
  if (failures) {
    console.log(failures + ' failure(s)');
    process.exit(1);
  }
  console.log('the page plays the show');
})().catch((e) => {
  console.log('FAIL: ' + (e && e.stack || e));
  process.exit(1);
});
