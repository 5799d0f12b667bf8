// Zorvan's page: a board to play on or analyse with, around the WebAssembly engine. The rules
// and the notation are chess.js's, the board is chessground's; the engine is told every
// position from the game's start and answers as it would any UCI client.
import { Chess } from './lib/chess.js';
import { Chessground } from './lib/chessground/chessground.js';
import { engineStart } from './engine.js';

const $ = (id) => document.getElementById(id);
const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

// What the page shows and the engine is doing.
const state = {
  game: new Chess(),
  startFen: START_FEN,
  person: 'w', // the person's colour, or 'analysis' for both sides
  orientation: 'white',
  engineReady: false,
  searching: false, // a "go" is out and its bestmove not back
  searchPurpose: null, // 'move' (the engine's move), 'analysis', or null
  searchFen: null, // the position the running search was given
  pending: null, // what to do once the running search has answered
  fenTyped: false, // the FEN field holds the person's own text, not yet loaded
  lines: [], // per MultiPV line: { score, depth, pv }
  nps: 0,
  depth: 0,
  clock: null, // { w, b, increment, running, since } in milliseconds, on the clock mode
  clockTimer: null,
  over: null, // the game's end, in words
  eloOption: null, // { min, max, default } when the engine has "UCI_Elo"
  times: { start: performance.now() },
};

// ---------------------------------------------------------------------------------------------
// The engine

const threadsWanted = (() => {
  const asked = new URLSearchParams(location.search).get('threads');
  if (asked === '1') return false;
  if (asked === '4') return true;
  return navigator.hardwareConcurrency >= 4;
})();

if (!self.crossOriginIsolated) {
  // isolate.js is reloading the page through its service worker, or the browser offers none
  // here (a page over plain HTTP from another machine): the engine needs the isolation.
  $('engine-status').textContent = navigator.serviceWorker && self.isSecureContext
    ? 'Preparing the page…'
    : 'The engine needs a cross-origin isolated page: serve it with make serve-web, over HTTPS, or from this machine.';
}

// Without isolation there is no engine: the board still works for both sides.
const engine = self.crossOriginIsolated
  ? engineStart({ threads: threadsWanted, onLine: engineLine, onError: (text) => console.warn('engine: ' + text) })
  : { threads: false, send() {} };
window.zorvan = { state, engine, lines: [], engineLine }; // for the browser test and the curious
engine.send('uci');

function send(command) {
  engine.send(command);
}

function engineLine(line) {
  window.zorvan.lines.push(line);
  if (line.startsWith('info ')) return infoLine(line);
  if (line.startsWith('bestmove')) return bestMove(line.split(' ')[1]);
  if (line.startsWith('option name UCI_Elo ')) {
    const field = (name) => Number((line.match(new RegExp(' ' + name + ' (-?\\d+)')) || [])[1]);
    state.eloOption = { min: field('min'), max: field('max'), default: field('default') };
    return;
  }
  if (line.startsWith('Zorvan ')) {
    state.banner = line;
    return;
  }
  if (line === 'uciok') {
    state.times.uciok = performance.now();
    levelOffer();
    send('setoption name Hash value 32');
    optionsSend();
    send('isready');
    return;
  }
  if (line === 'readyok' && !state.engineReady) {
    state.engineReady = true;
    const build = threadsWanted ? 'four search threads' : 'one search thread';
    $('engine-status').textContent = `Engine ready (WebAssembly, ${build})`;
    document.body.dataset.engine = 'ready';
    positionChanged();
  }
}

// The "info" lines: the running search's lines, scores from White's side.
function infoLine(line) {
  const words = line.split(' ');
  const at = (key) => words.indexOf(key);
  const nps = at('nps');
  if (nps > 0 && Number(words[nps + 1]) > 0) state.nps = Number(words[nps + 1]);
  const pv = at('pv');
  const score = at('score');
  if (pv < 0 || score < 0 || !state.searchFen) return;
  const multipv = at('multipv') >= 0 ? Number(words[at('multipv') + 1]) : 1;
  const depth = Number(words[at('depth') + 1]);
  const kind = words[score + 1];
  let value = Number(words[score + 2]);
  const blackToMove = state.searchFen.split(' ')[1] === 'b';
  if (blackToMove) value = -value;
  state.lines[multipv - 1] = { kind, value, depth, pv: words.slice(pv + 1) };
  state.lines.length = Math.min(state.lines.length, Number($('multipv').value));
  if (multipv === 1) state.depth = depth;
  analysisShow();
}

function scoreText(line) {
  if (line.kind === 'mate') return (line.value > 0 ? '#' : '#-') + Math.abs(line.value);
  const pawns = line.value / 100;
  return (pawns > 0 ? '+' : '') + pawns.toFixed(2);
}

// Writes a line of UCI moves in standard notation, from the position it was searched in.
function sanLine(fen, moves) {
  const board = new Chess(fen);
  const out = [];
  for (const uci of moves) {
    let move;
    try {
      move = board.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
    } catch {
      break;
    }
    const number = board.moveNumber();
    if (move.color === 'w') out.push(`${number}.${move.san}`);
    else out.push(out.length === 0 ? `${number - 1}...${move.san}` : move.san);
  }
  return out.join(' ');
}

function analysisShow() {
  const list = $('lines');
  list.textContent = '';
  for (const line of state.lines) {
    if (!line) continue;
    const item = document.createElement('li');
    const score = document.createElement('b');
    score.textContent = scoreText(line);
    item.append(score, ' ', sanLine(state.searchFen, line.pv));
    list.append(item);
  }
  const best = state.lines[0];
  $('score').textContent = best ? scoreText(best) : '–';
  $('depth').textContent = best ? `depth ${best.depth}` : '';
  $('nps').textContent = state.nps ? `${Math.round(state.nps / 1000)} kN/s` : '';
  evalBar(best);
}

// The bar's white part grows with White's advantage: a pawn or so moves it a little, a
// piece a lot, a mate all the way.
function evalBar(best) {
  let white = 50;
  let text = '0.0';
  if (best) {
    if (best.kind === 'mate') white = best.value > 0 ? 100 : 0;
    else white = 50 + 50 * Math.tanh(best.value / 500);
    text = scoreText(best);
  }
  $('eval-fill').style.height = white + '%';
  $('eval-text').textContent = best && best.kind !== 'mate' ? (best.value > 0 ? '+' : '') + (best.value / 100).toFixed(1) : text;
  $('eval-bar').classList.toggle('flipped', state.orientation === 'black');
}

// ---------------------------------------------------------------------------------------------
// Searches

function positionCommand() {
  const moves = state.game.history({ verbose: true }).map((m) => m.from + m.to + (m.promotion || ''));
  const base = state.startFen === START_FEN ? 'startpos' : 'fen ' + state.startFen;
  return 'position ' + base + (moves.length ? ' moves ' + moves.join(' ') : '');
}

// Starts a search, or, while one runs, stops it and starts this one when its bestmove is back.
function searchStart(purpose) {
  if (!state.engineReady) return;
  if (state.searching) {
    state.pending = purpose;
    send('stop');
    return;
  }
  state.pending = null;
  state.lines = [];
  state.nps = 0;
  state.searching = true;
  state.searchPurpose = purpose;
  state.searchFen = state.game.fen();
  analysisShow();
  send(positionCommand());
  if (purpose === 'analysis') send('go infinite');
  else if (state.clock) {
    const c = state.clock;
    clockSettle();
    send(`go wtime ${Math.max(1, Math.round(c.w))} btime ${Math.max(1, Math.round(c.b))}` +
      ` winc ${c.increment} binc ${c.increment}`);
  } else {
    send(`go movetime ${Math.max(50, Math.round(Number($('movetime').value) * 1000))}`);
  }
  document.body.dataset.search = purpose;
  buttonsShow();
}

// Ends the running search, if any; with then, its bestmove is thrown away.
function searchStop(then = 'discard') {
  if (!state.searching) return;
  state.pending = then;
  send('stop');
}

function bestMove(uci) {
  const purpose = state.searchPurpose;
  const fen = state.searchFen;
  const pending = state.pending;
  state.searching = false;
  state.searchPurpose = null;
  state.pending = null;
  document.body.dataset.search = 'none';
  if (pending === 'options') {
    // Stopped for new options: they go in between two searches, then the engine goes on.
    optionsSend();
    if (state.pendingOptions === 'analysis') return searchStart('analysis');
    return positionChanged();
  }
  if (pending && pending !== 'discard' && pending !== 'keep') return searchStart(pending);
  if (pending === 'discard') return buttonsShow();
  if (purpose === 'move' && fen === state.game.fen() && uci && uci !== '0000') {
    if (!state.times.firstMove) state.times.firstMove = performance.now();
    moveMake({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
    return;
  }
  buttonsShow();
}

// ---------------------------------------------------------------------------------------------
// The board and the game

const board = Chessground($('board'), {
  fen: START_FEN,
  orientation: 'white',
  movable: { free: false, showDests: true, events: { after: personMove } },
  premovable: { enabled: false },
  draggable: { enabled: true, showGhost: true },
  highlight: { lastMove: true, check: true },
  animation: { enabled: true, duration: 150 },
});

function colorName(c) {
  return c === 'w' ? 'white' : 'black';
}

function legalDestinations() {
  const dests = new Map();
  for (const move of state.game.moves({ verbose: true })) {
    if (!dests.has(move.from)) dests.set(move.from, []);
    dests.get(move.from).push(move.to);
  }
  return dests;
}

function personToMove() {
  if (state.over) return false;
  return state.person === 'analysis' || state.game.turn() === state.person;
}

function boardShow() {
  const history = state.game.history({ verbose: true });
  const last = history[history.length - 1];
  const turn = colorName(state.game.turn());
  board.set({
    fen: state.game.fen(),
    orientation: state.orientation,
    turnColor: turn,
    lastMove: last ? [last.from, last.to] : undefined,
    check: state.game.inCheck() ? turn : false,
    movable: { color: personToMove() ? turn : undefined, dests: personToMove() ? legalDestinations() : new Map() },
  });
  // The field shows the game's position, but not over a FEN the person is typing or has typed
  // and not yet loaded: an engine move arriving meanwhile would overwrite it.
  if (!state.fenTyped) $('fen').value = state.game.fen();
  movesShow();
  clockShow();
}

function movesShow() {
  const list = $('moves');
  list.textContent = '';
  const verbose = state.game.history({ verbose: true });
  let number = Number(state.startFen.split(' ')[5]) || 1;
  verbose.forEach((move, i) => {
    if (move.color === 'w' || i === 0) {
      const label = document.createElement('span');
      label.className = 'number';
      label.textContent = move.color === 'w' ? `${number}.` : `${number}…`;
      list.append(label);
    }
    const san = document.createElement('span');
    san.className = 'san';
    san.textContent = move.san;
    list.append(san);
    if (move.color === 'b') number++;
  });
  $('moves-box').scrollTop = $('moves-box').scrollHeight;
}

// The person's move on the board: a pawn reaching the last rank asks which piece it becomes.
function personMove(from, to) {
  const piece = state.game.get(from);
  if (piece && piece.type === 'p' && (to[1] === '8' || to[1] === '1')) {
    promotionAsk(piece.color, (promotion) => moveMake({ from, to, promotion }));
    return;
  }
  moveMake({ from, to });
}

function promotionAsk(color, then) {
  const box = $('promotion');
  box.textContent = '';
  const symbols = color === 'w' ? { q: '♕', r: '♖', b: '♗', n: '♘' } : { q: '♛', r: '♜', b: '♝', n: '♞' };
  for (const [piece, symbol] of Object.entries(symbols)) {
    const button = document.createElement('button');
    button.textContent = symbol;
    button.dataset.piece = piece;
    button.title = { q: 'Queen', r: 'Rook', b: 'Bishop', n: 'Knight' }[piece];
    button.onclick = () => {
      box.hidden = true;
      then(piece);
    };
    box.append(button);
  }
  box.hidden = false;
}

function moveMake(move) {
  let made;
  try {
    made = state.game.move(move);
  } catch {
    made = null;
  }
  if (!made) {
    console.error('not a legal move: ' + JSON.stringify(move));
    boardShow();
    return;
  }
  if (state.clock) clockMoved(made.color);
  positionChanged();
}

// The game's end by the rules, in words, or null.
function gameEnd() {
  const g = state.game;
  if (g.isCheckmate()) return `Checkmate: ${g.turn() === 'w' ? 'Black' : 'White'} wins`;
  if (g.isStalemate()) return 'Stalemate: a draw';
  if (g.isInsufficientMaterial()) return 'Draw: neither side can mate';
  if (g.isThreefoldRepetition()) return 'Draw by threefold repetition';
  if (g.isDrawByFiftyMoves()) return 'Draw by the fifty-move rule';
  return null;
}

// After every change of the position: the board, the game's end, and the engine's next task.
function positionChanged() {
  state.over = state.over && state.over.startsWith('Lost on time') ? state.over : gameEnd();
  $('result').textContent = state.over || '';
  document.body.dataset.over = state.over ? 'yes' : 'no';
  boardShow();
  if (!state.engineReady) return;
  if (state.over) {
    clockStop();
    searchStop();
    // The bar shows the result: all White's, all Black's, or even.
    const mate = state.game.isCheckmate();
    state.lines = [];
    analysisShow();
    if (mate) evalBar({ kind: 'mate', value: state.game.turn() === 'w' ? -1 : 1 });
    buttonsShow();
    return;
  }
  if (state.person === 'analysis') searchStart('analysis');
  else if (state.game.turn() !== state.person) searchStart('move');
  else if (state.searching) searchStop();
  clockStart();
  buttonsShow();
}

function buttonsShow() {
  $('stop').disabled = !state.searching;
  $('go').disabled = !!state.over || state.searching;
  $('takeback').disabled = state.game.history().length === 0;
}

// ---------------------------------------------------------------------------------------------
// The clock, in the clock mode: the side to move's time runs, each move adds the increment.

function clockSettle() {
  const c = state.clock;
  if (!c || !c.running) return;
  const now = performance.now();
  c[c.running] -= now - c.since;
  c.since = now;
}

function clockStart() {
  const c = state.clock;
  if (!c || state.over || state.person === 'analysis') return;
  clockSettle();
  c.running = state.game.turn();
  c.since = performance.now();
  if (!state.clockTimer) state.clockTimer = setInterval(clockTick, 100);
}

function clockStop() {
  clockSettle();
  if (state.clock) state.clock.running = null;
  clearInterval(state.clockTimer);
  state.clockTimer = null;
  clockShow();
}

function clockMoved(color) {
  clockSettle();
  state.clock[color] += state.clock.increment;
}

function clockTick() {
  clockSettle();
  const c = state.clock;
  if (c && c.running && c[c.running] <= 0) {
    c[c.running] = 0;
    state.over = `Lost on time: ${c.running === 'w' ? 'Black' : 'White'} wins`;
    positionChanged();
  }
  clockShow();
}

function clockText(ms) {
  const seconds = Math.max(0, ms) / 1000;
  if (seconds < 10) return `0:0${(Math.floor(seconds * 10) / 10).toFixed(1)}`;
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

function clockShow() {
  const c = state.clock;
  const top = state.orientation === 'white' ? 'b' : 'w';
  const bottom = top === 'w' ? 'b' : 'w';
  for (const [id, side] of [['clock-top', top], ['clock-bottom', bottom]]) {
    const el = $(id);
    el.textContent = c ? `${side === 'w' ? 'White' : 'Black'} ${clockText(c[side])}` : '';
    el.classList.toggle('running', !!c && c.running === side);
  }
}

// ---------------------------------------------------------------------------------------------
// Settings, new games, and the position in and out

function levelOffer() {
  const elo = state.eloOption;
  const input = $('elo');
  if (elo && Number.isFinite(elo.min) && Number.isFinite(elo.max)) {
    input.min = elo.min;
    input.max = elo.max;
    input.value = Math.round((elo.min + elo.max) / 2);
    $('level').disabled = false;
    $('level-note').textContent = `Elo ${elo.min} to ${elo.max}`;
  } else {
    $('level').value = 'full';
    $('level').disabled = true;
    $('level-note').textContent = 'This engine build plays at full strength only.';
  }
  settingsShow();
}

function optionsSend() {
  const limited = $('level').value === 'elo' && state.eloOption;
  send(`setoption name UCI_LimitStrength value ${limited ? 'true' : 'false'}`);
  if (limited) send(`setoption name UCI_Elo value ${Math.round(Number($('elo').value))}`);
  send(`setoption name MultiPV value ${$('multipv').value}`);
}

function settingsShow() {
  $('elo-label').hidden = $('level').value !== 'elo';
  const clock = $('time-mode').value === 'clock';
  $('movetime-label').hidden = clock;
  $('clock-label').hidden = !clock;
  $('start-number-label').hidden = $('start').value !== '960';
}

// Chess960 start position number n (0 to 959) by the usual numbering: bishops, queen, then
// the knights' pair, and the rooks and king on the squares left.
function chess960Rank(n) {
  const rank = Array(8).fill(null);
  rank[2 * (n % 4) + 1] = 'b';
  n = Math.floor(n / 4);
  rank[2 * (n % 4)] = 'b';
  n = Math.floor(n / 4);
  const free = () => rank.map((p, i) => (p ? -1 : i)).filter((i) => i >= 0);
  rank[free()[n % 6]] = 'q';
  n = Math.floor(n / 6);
  const knights = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]][n];
  const empty = free();
  rank[empty[knights[0]]] = 'n';
  rank[empty[knights[1]]] = 'n';
  const last = free();
  rank[last[0]] = 'r';
  rank[last[1]] = 'k';
  rank[last[2]] = 'r';
  return rank.join('');
}

function chess960Fen(n) {
  const black = chess960Rank(n);
  // The page's rules know castling only with the king and rooks on their usual squares.
  const castling = black === 'rnbqkbnr' ? 'KQkq' : '-';
  return `${black}/pppppppp/8/8/8/8/PPPPPPPP/${black.toUpperCase()} w ${castling} - 0 1`;
}

function message(text) {
  $('message').textContent = text;
}

// A new game from a position (FEN), with the person's colour as chosen.
function gameNew(fen) {
  let game;
  try {
    game = new Chess(fen);
  } catch (error) {
    message('Not a position: ' + error.message);
    return false;
  }
  searchStop();
  state.game = game;
  state.startFen = game.fen();
  state.fenTyped = false;
  state.over = null;
  state.person = $('color').value;
  state.orientation = state.person === 'b' ? 'black' : 'white';
  clockStop();
  const minutes = Number($('clock-minutes').value);
  state.clock = $('time-mode').value === 'clock' && state.person !== 'analysis'
    ? { w: minutes * 60000, b: minutes * 60000, increment: Number($('clock-increment').value) * 1000, running: null }
    : null;
  if (state.engineReady) {
    optionsSend();
    send('ucinewgame');
  }
  message('');
  positionChanged();
  return true;
}

function startFenChosen() {
  const from = $('start').value;
  if (from === 'fen') return $('fen').value.trim();
  if (from === '960') {
    const n = Math.trunc(Number($('start-number').value));
    if (!(n >= 0 && n <= 959)) return null;
    return chess960Fen(n);
  }
  return START_FEN;
}

$('new-game').onclick = () => {
  const fen = startFenChosen();
  if (fen === null) return message('A Chess960 start number is 0 to 959.');
  gameNew(fen);
};
$('fen').addEventListener('input', () => {
  state.fenTyped = true;
});
$('load-fen').onclick = () => {
  $('start').value = 'fen';
  settingsShow();
  gameNew($('fen').value.trim());
};
$('copy-fen').onclick = () => navigator.clipboard?.writeText(state.game.fen()).then(() => message('FEN copied'), () => {});
$('show-pgn').onclick = () => {
  $('pgn').value = state.game.pgn();
};
$('load-pgn').onclick = () => {
  const game = new Chess();
  try {
    game.loadPgn($('pgn').value);
  } catch (error) {
    return message('Not a game: ' + error.message);
  }
  // The game's own start, then its moves replayed, so that take back reaches its first move.
  const header = game.header ? game.header() : game.getHeaders();
  const start = header.FEN || START_FEN;
  const moves = game.history({ verbose: true });
  if (!gameNew(start)) return;
  for (const m of moves) state.game.move({ from: m.from, to: m.to, promotion: m.promotion });
  message(`Game loaded, ${moves.length} moves`);
  positionChanged();
};
$('flip').onclick = () => {
  state.orientation = state.orientation === 'white' ? 'black' : 'white';
  board.set({ orientation: state.orientation });
  boardShow();
  evalBar(state.lines[0]);
};
$('takeback').onclick = () => {
  searchStop();
  // In a game, back to the person's last move; in analysis, one move.
  state.game.undo();
  if (state.person !== 'analysis' && state.game.turn() !== state.person && state.game.history().length) state.game.undo();
  state.over = null;
  positionChanged();
};
$('go').onclick = () => {
  // The engine takes over the side to move, in a game or from the analysis: the person now
  // plays the other side.
  if (state.over) return;
  state.person = state.game.turn() === 'w' ? 'b' : 'w';
  $('color').value = state.person;
  positionChanged();
};
$('stop').onclick = () => {
  if (!state.searching) return;
  if (state.searchPurpose === 'analysis') searchStop('keep');
  else send('stop'); // the engine then plays the best move it has
};
for (const id of ['level', 'elo', 'multipv', 'time-mode', 'start']) {
  $(id).addEventListener('change', () => {
    settingsShow();
    if (state.engineReady && !state.searching) optionsSend();
    else if (state.engineReady) {
      // Options wait for the search's end; an analysis starts again with them.
      const purpose = state.searchPurpose;
      searchStop('options');
      state.pendingOptions = purpose;
    }
  });
}

// A link can choose the first game: ?color=b (or w, or analysis), ?movetime=SECONDS.
{
  const asked = new URLSearchParams(location.search);
  if (['w', 'b', 'analysis'].includes(asked.get('color'))) $('color').value = asked.get('color');
  if (Number(asked.get('movetime')) > 0) $('movetime').value = asked.get('movetime');
  state.person = $('color').value;
  state.orientation = state.person === 'b' ? 'black' : 'white';
}
settingsShow();
boardShow();
buttonsShow();
