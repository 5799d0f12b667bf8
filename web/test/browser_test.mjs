// The page in a real browser: Debian's headless Chromium driven by playwright-core, against the
// page served on 127.0.0.1 with the isolation headers (tools/serve_web.py). A person's moves are
// mouse clicks on the board's squares; what the page shows is read back from it.
//
//     node web/test/browser_test.mjs [--chromium PATH]
//
// Prints the figures it meets (time to "uciok", to the engine's first move, node rates, the
// page's compressed size) and keeps screenshots in build/web-test/. Exits 1 on a failure.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { Chess } from 'chess.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const artefacts = path.join(root, 'build', 'web-test');
const chromiumPath = process.argv.includes('--chromium')
  ? process.argv[process.argv.indexOf('--chromium') + 1]
  : '/usr/bin/chromium';
fs.mkdirSync(artefacts, { recursive: true });

let failures = 0;
function check(condition, what) {
  console.log(`${condition ? 'ok  ' : 'FAIL'}  ${what}`);
  if (!condition) failures++;
}

// The server, on a free port; its first line names the address.
const server = spawn('python3', [path.join(root, 'tools', 'serve_web.py'), '--port', '0'], {
  stdio: ['ignore', 'pipe', 'inherit'],
});
const base = await new Promise((resolve, reject) => {
  server.stdout.once('data', (data) => resolve(String(data).match(/http:\S+/)[0]));
  server.once('exit', () => reject(new Error('the server did not start')));
});

const browser = await chromium.launch({
  executablePath: chromiumPath,
  args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-gpu'],
});

// A fresh page, its console errors and failed requests counted.
async function pageOpen(query) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 760 } });
  const page = await context.newPage();
  page.errors = [];
  page.loaded = [];
  page.on('console', (m) => m.type() === 'error' && page.errors.push(m.text()));
  page.on('pageerror', (e) => page.errors.push(String(e)));
  page.on('requestfailed', (r) => page.errors.push('request failed: ' + r.url()));
  page.on('response', (r) => page.loaded.push(new URL(r.url()).pathname));
  await page.goto(base + query);
  await page.waitForSelector('body[data-engine=ready]', { timeout: 60000 });
  return page;
}

// Clicks a square of the board, whichever way up it is.
async function squareClick(page, square) {
  const box = await page.locator('#board').boundingBox();
  const white = await page.evaluate(() => window.zorvan.state.orientation === 'white');
  const file = square.charCodeAt(0) - 97;
  const rank = Number(square[1]) - 1;
  const x = white ? file : 7 - file;
  const y = white ? 7 - rank : rank;
  await page.mouse.click(box.x + (x + 0.5) * box.width / 8, box.y + (y + 0.5) * box.height / 8);
}

async function personMove(page, from, to) {
  await squareClick(page, from);
  await squareClick(page, to);
}

// The size of everything the page fetched, as fetched and compressed.
function transferShow(page, build) {
  let raw = 0;
  let packed = 0;
  for (const file of new Set(page.loaded)) {
    const local = path.join(root, 'build', 'web', file === '/' ? 'index.html' : file);
    if (!fs.existsSync(local)) continue;
    const data = fs.readFileSync(local);
    raw += data.length;
    packed += zlib.gzipSync(data, { level: 9 }).length;
  }
  console.log(`figure  page transfer (${build}): ${Math.round(raw / 1024)} KB, gzip ${Math.round(packed / 1024)} KB`);
}

const plies = (page) => page.evaluate(() => window.zorvan.state.game.history().length);
const linesText = (page) => page.locator('#lines').innerText();

try {
  // 1. The one-thread build: loads clean, answers a person's move with a legal one.
  const page = await pageOpen('?threads=1');
  const times = await page.evaluate(() => window.zorvan.state.times);
  console.log(`figure  load to uciok: ${Math.round(times.uciok)} ms (one-thread build)`);
  check(await page.evaluate(() => self.crossOriginIsolated), 'the served page is cross-origin isolated');
  await personMove(page, 'e2', 'e4');
  await page.waitForFunction(() => window.zorvan.state.game.history().length >= 2, null, { timeout: 20000 });
  const pgn = await page.evaluate(() => window.zorvan.state.game.pgn());
  const replay = new Chess();
  replay.loadPgn(pgn);
  const history = replay.history();
  check(history[0] === 'e4' && history.length === 2, `the person's e4 got a legal reply (${history.join(' ')})`);

  // Take back returns to the person's move; a PGN is read in with its moves.
  await page.click('#takeback');
  check(await plies(page) === 0, 'take back undoes the reply and the person\'s move');
  await page.fill('#pgn', '1. e4 e5 2. Nf3 Nc6 3. Bb5 *');
  await page.click('#load-pgn');
  check(await plies(page) >= 5, 'a PGN is loaded with its moves');

  // A pawn reaching the last rank asks which piece it becomes.
  await page.selectOption('#start', 'fen');
  await page.fill('#fen', '8/P6k/8/8/8/8/8/K7 w - - 0 1');
  await page.click('#new-game');
  await personMove(page, 'a7', 'a8');
  await page.waitForSelector('#promotion:not([hidden])', { timeout: 5000 });
  await page.click('#promotion button[data-piece=n]');
  const promoted = await page.evaluate(() => window.zorvan.state.game.history()[0]);
  check(promoted === 'a8=N', `the promotion choice is played (${promoted})`);
  await page.selectOption('#start', 'start');

  // The strength options, as an engine that has them lists them: the level offers their range.
  const level = await page.evaluate(() => {
    window.zorvan.engineLine('option name UCI_Elo type spin default 2100 min 1000 max 2100');
    window.zorvan.engineLine('uciok');
    const elo = document.querySelector('#elo');
    return [document.querySelector('#level').disabled, elo.min, elo.max].join(' ');
  });
  check(level === 'false 1000 2100', `the level offers the engine's Elo range (${level})`);

  // 2. Analysis mode: lines appear and change; "stop" ends the search.
  await page.selectOption('#color', 'analysis');
  await page.click('#new-game');
  await page.waitForFunction(() => document.querySelectorAll('#lines li').length >= 3, null, { timeout: 20000 });
  const first = await linesText(page);
  await page.waitForFunction((before) => document.querySelector('#lines').innerText !== before, first, { timeout: 20000 });
  check(true, 'analysis shows three lines, and they change as the search deepens');
  check(/^[+-]?\d+\.\d\d|^#/.test(await page.locator('#score').innerText()), 'the score is shown');
  await page.waitForTimeout(1500);
  await page.screenshot({ path: path.join(artefacts, 'analysis.png') });
  await page.click('#stop');
  await page.waitForSelector('body[data-search=none]', { timeout: 5000 });
  const stopped = await linesText(page);
  await page.waitForTimeout(500);
  check(stopped === await linesText(page), '"stop" in analysis mode ends the search');

  // 3. A FEN is loaded.
  const fen = 'r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 2 3';
  await page.fill('#fen', fen);
  await page.click('#load-fen');
  await page.waitForTimeout(300);
  check(await page.evaluate(() => window.zorvan.state.game.fen()) === fen, 'a FEN is loaded');
  await page.click('#stop');

  // 4. A forced mate played to its end: the engine, White, mates the person in two.
  await page.selectOption('#color', 'b');
  await page.selectOption('#start', 'fen');
  await page.fill('#fen', '7k/8/5K2/8/8/8/8/6R1 w - - 0 1');
  await page.fill('#movetime', '0.3');
  await page.click('#new-game');
  for (let i = 0; i < 12; i++) {
    await page.waitForFunction(() => document.body.dataset.over === 'yes' ||
      (window.zorvan.state.game.turn() === 'b' && !window.zorvan.state.searching), null, { timeout: 20000 });
    if (await page.evaluate(() => document.body.dataset.over === 'yes')) break;
    const move = await page.evaluate(() => window.zorvan.state.game.moves({ verbose: true })[0]);
    const before = await plies(page);
    await personMove(page, move.from, move.to);
    await page.waitForFunction((n) => window.zorvan.state.game.history().length > n, before, { timeout: 5000 });
  }
  const result = await page.locator('#result').innerText();
  check(/Checkmate: White wins/.test(result), `the mate is shown: "${result}"`);
  check((await plies(page)) <= 5, 'the engine mated at once');
  await page.screenshot({ path: path.join(artefacts, 'mate.png') });
  check(page.errors.length === 0, `no console error (${page.errors.join('; ') || 'none'})`);

  transferShow(page, 'one-thread build');
  await page.context().close();

  // 5. The engine's first move after load, the person playing Black, at the default time.
  const black = await pageOpen('?threads=1&color=b');
  await black.waitForFunction(() => window.zorvan.state.times.firstMove, null, { timeout: 20000 });
  const firstMove = await black.evaluate(() => window.zorvan.state.times.firstMove);
  console.log(`figure  load to the engine's first move (0.5 s a move, the default): ${Math.round(firstMove)} ms`);
  await black.context().close();

  // 6. From a plain static server, which sends no isolation headers: the page isolates itself
  // through its service worker and the engine plays.
  const plain = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '0'], {
    cwd: path.join(root, 'build', 'web'), stdio: ['ignore', 'pipe', 'ignore'],
  });
  try {
    const port = await new Promise((resolve) => plain.stdout.once('data', (d) => resolve(String(d).match(/port (\d+)/)[1])));
    const context = await browser.newContext();
    const p = await context.newPage();
    p.errors = [];
    p.on('pageerror', (e) => p.errors.push(String(e)));
    p.on('console', (m) => m.type() === 'error' && p.errors.push(m.text()));
    await p.goto(`http://127.0.0.1:${port}/?threads=1&color=b`);
    await p.waitForFunction(() => window.zorvan && window.zorvan.state.times.firstMove, null, { timeout: 30000 });
    check(await p.evaluate(() => self.crossOriginIsolated), 'a plain static server\'s page isolates itself and the engine moves');
    check(p.errors.length === 0, `no console error there (${p.errors.join('; ') || 'none'})`);
    await context.close();
  } finally {
    plain.kill();
  }

  // 7. The threaded build: isolated, four threads, searching with them.
  const rates = {};
  for (const threads of ['1', '4']) {
    const p = await pageOpen(`?threads=${threads}&color=analysis`);
    const uciok = await p.evaluate(() => window.zorvan.state.times.uciok);
    console.log(`figure  load to uciok: ${Math.round(uciok)} ms (${threads === '4' ? 'threaded' : 'one-thread'} build)`);
    if (threads === '4') {
      transferShow(p, 'threaded build');
      check(await p.evaluate(() => self.crossOriginIsolated), 'the threaded page reports crossOriginIsolated');
      const banner = await p.evaluate(() => window.zorvan.state.banner);
      check(/with 4 search threads/.test(banner), `the threaded engine starts its four threads ("${banner}")`);
    }
    await p.waitForTimeout(3000);
    rates[threads] = await p.evaluate(() => window.zorvan.state.nps);
    await p.click('#stop');
    await p.waitForSelector('body[data-search=none]', { timeout: 5000 });
    check(p.errors.length === 0, `no console error with ${threads} thread(s) (${p.errors.join('; ') || 'none'})`);
    if (threads === '4') await p.screenshot({ path: path.join(artefacts, 'threads.png') });
    await p.context().close();
  }
  check(rates['4'] > 0, 'the threaded build searches');
  console.log(`figure  analysis node rate in the browser: ${rates['1']} n/s with one thread, ${rates['4']} n/s with four`);
} catch (error) {
  console.log('FAIL  ' + (error.stack || error));
  failures++;
} finally {
  await browser.close();
  server.kill();
}
console.log(failures ? `browser test: ${failures} failed` : 'browser test: all passed');
process.exit(failures ? 1 : 0);
