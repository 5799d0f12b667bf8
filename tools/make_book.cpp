// make_book: an opening book for "OwnBook" from games in PGN.
//
//   make_book [OPTIONS] GAMES.pgn BOOK.bin     (make_book --help lists the options)
//
// Every game is replayed on the engine's own board from the start position, so the records
// carry exactly the keys and move fields the engine looks up. A move's weight is its games'
// score for the side that played it (2 per win, 1 per draw or unknown result, 0 per loss);
// the engine draws among a position's records in proportion to their weights.
//
// A game is taken whole or not at all: a fault anywhere in its main line (a broken tag, a move
// that is illegal, ambiguous or unreadable, an unclosed comment or variation) usually means a
// damaged record whose result cannot be trusted either. Games set up from another position are
// skipped too. Each skipped game is named by its number on standard error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "platform/platform.h"

namespace {

constexpr int DEFAULT_PLIES = 20;
constexpr int DEFAULT_MIN_GAMES = 1;
constexpr long long WEIGHT_MAX = 65535;
constexpr int MOVE_FIELD_MASK = 0xFFF; // the squares: all a record's move field can hold
constexpr int COUNT_MAX = 1000000000;

const char* const USAGE =
    "usage: make_book [OPTIONS] GAMES.pgn BOOK.bin\n"
    "\n"
    "Writes the moves of the games' opening plies as a book for the engine's \"OwnBook\".\n"
    "\n"
    "  --plies N       take the moves of the first N plies of each game (default 20)\n"
    "  --min-games N   keep a move played in N games or more from its position (default 1)\n"
    "  --only SIDE     white or black: take only that side's moves\n"
    "  --help          print this text\n"
    "\n"
    "A move's weight is its games' score for the side that played it: 2 per win, 1 per draw\n"
    "or unknown result (*), 0 per loss. The engine picks among a position's moves in\n"
    "proportion to their weights, so a move of weight 0 is left out. When a position's\n"
    "heaviest move weighs more than 65535, all its weights are scaled down together.\n"
    "\n"
    "Only the main line of a game counts; variations are skipped. Games with a FEN tag other\n"
    "than the start position, and games with a fault anywhere in their main line, are skipped\n"
    "whole and named by their number on standard error. An under-promotion is not written:\n"
    "a record names only the squares, and the engine plays those as the queen promotion.\n";

struct settings_t {
    int plies = DEFAULT_PLIES;
    int min_games = DEFAULT_MIN_GAMES;
    int only_side = -1; // WHITE or BLACK, -1 for both
    const char* games_path = nullptr;
    const char* book_path = nullptr;
};

struct tally_t {
    long long games = 0;
    long long points = 0;
};

// Ordered by position key, then move field: the map's order is the file's order of keys.
using tally_key_t = std::pair<uint64_t, int>;

struct book_t {
    std::map<tally_key_t, tally_t> tallies;
    long long games_read = 0;
    long long games_skipped = 0;
};

struct game_t {
    long long number = 0;     // 0 until a tag or a movetext token is met
    bool in_movetext = false; // from here on a tag begins the next game
    int depth = 0;            // variation nesting
    bool custom_start = false;
    std::string result; // the Result tag, overridden by the movetext's own termination marker
    std::vector<std::string> moves; // the main line
    std::string fault;              // the first fault met; empty while the game is sound
};

// ---- Replaying a game -----------------------------------------------------------------------

int type_of_letter(char c) {
    switch (c) {
    case 'N': return KNIGHT_BIT;
    case 'B': return DIAGONAL_BIT;
    case 'R': return ORTHOGONAL_BIT;
    case 'Q': return SLIDER_BITS;
    case 'K': return KING_BIT;
    default: return 0;
    }
}

// The promotion code of a move's bits 12-13, or -1.
int promotion_code_of_letter(char c) {
    switch (c) {
    case 'N': return 0;
    case 'B': return 1;
    case 'R': return 2;
    case 'Q': return 3;
    default: return -1;
    }
}

// Check, mate and annotation marks: "e4!?", "Qxf7#".
bool is_suffix(char c) { return c == '+' || c == '#' || c == '!' || c == '?'; }
bool is_file(char c) { return c >= 'a' && c <= 'h'; }
bool is_rank(char c) { return c >= '1' && c <= '8'; }

// The legal move the SAN text names, or MOVE_NONE with the reason in why.
int move_from_san(const board_t& board, const move_list_t& list, std::string san,
                  const char*& why) {
    while (!san.empty() && is_suffix(san.back())) san.pop_back();
    why = "illegal move";
    if (san == "O-O" || san == "0-0" || san == "O-O-O" || san == "0-0-0") {
        const int to_file = san.size() == 3 ? 6 : 2;
        for (int i = 0; i < list.size; i++)
            if (move_kind(list.move[i]) == MOVE_CASTLE &&
                (move_to_index(list.move[i]) & 7) == to_file)
                return list.move[i];
        return MOVE_NONE;
    }

    // Piece letter, disambiguation, capture mark, square, promotion: taken from both ends.
    why = "unreadable move";
    size_t begin = 0, end = san.size();
    const int type = end > 0 ? type_of_letter(san[0]) : 0;
    if (type != 0) begin = 1;
    int promotion = -1;
    if (type == 0 && end > begin) {
        promotion = promotion_code_of_letter(san[end - 1]);
        if (promotion >= 0) {
            end--;
            if (end > begin && san[end - 1] == '=') end--;
        }
    }
    if (end < begin + 2 || !is_file(san[end - 2]) || !is_rank(san[end - 1])) return MOVE_NONE;
    const int to_index = (san[end - 1] - '1') * 8 + (san[end - 2] - 'a');
    end -= 2;
    bool capture = false;
    if (end > begin && san[end - 1] == 'x') {
        capture = true;
        end--;
    }
    int from_file = -1, from_rank = -1;
    if (begin < end && is_file(san[begin])) from_file = san[begin++] - 'a';
    if (begin < end && is_rank(san[begin])) from_rank = san[begin++] - '1';
    if (begin != end) return MOVE_NONE;
    // A pawn leaves its file only by a capture, which names the file it comes from.
    if (type == 0 && from_file < 0) from_file = to_index & 7;

    int found = MOVE_NONE, matches = 0;
    for (int i = 0; i < list.size; i++) {
        const int move = list.move[i];
        const int from_index = move_from_index(move);
        if (move_to_index(move) != to_index) continue;
        if (from_file >= 0 && (from_index & 7) != from_file) continue;
        if (from_rank >= 0 && (from_index >> 3) != from_rank) continue;
        const int man = board.cells[square_of_index[from_index]];
        if (type == 0 ? (man & PAWN_BITS) == 0
                      : (man & (KNIGHT_BIT | SLIDER_BITS | KING_BIT)) != type)
            continue;
        if (move_kind(move) == MOVE_CASTLE) continue; // only O-O and O-O-O name castling
        const bool promotes = move_kind(move) == MOVE_PROMOTE;
        if (promotes != (promotion >= 0)) continue;
        if (promotes && move_promotion_code(move) != promotion) continue;
        const bool captures =
            board.cells[move_to(move)] != EMPTY || move_kind(move) == MOVE_EN_PASSANT;
        if (capture && !captures) continue;
        found = move;
        matches++;
    }
    why = matches == 0 ? "illegal move" : "ambiguous move";
    return matches == 1 ? found : MOVE_NONE;
}

// A move text fit for a message: arbitrary bytes in a broken file must not reach the terminal.
std::string printable(const std::string& text) {
    std::string out = text.substr(0, 32);
    for (char& c : out)
        if (c < '!' || c > '~') c = '?';
    return out;
}

struct played_t {
    uint64_t key;
    int move_field;
    int side;
};

// Replays the main line; on success fills played with the records the game contributes, each
// (position, move) once however often the game repeats it. Returns the fault, or "".
std::string replay_game(const game_t& game, const settings_t& settings,
                        std::vector<played_t>& played) {
    static board_t board;
    board_from_fen(board, START_FEN);
    for (size_t ply = 0; ply < game.moves.size(); ply++) {
        move_list_t list;
        list_legal_moves(list, board);
        const char* why = nullptr;
        const int move = move_from_san(board, list, game.moves[ply], why);
        if (move == MOVE_NONE)
            return std::string(why) + " " + std::to_string(ply / 2 + 1) +
                   (ply % 2 == 0 ? "." : "...") + printable(game.moves[ply]);
        // The engine plays a record as the first legal move on its squares; a move it would
        // play as another one (an under-promotion) gets no record.
        const int field = move & MOVE_FIELD_MASK;
        int first = MOVE_NONE;
        for (int i = 0; i < list.size && first == MOVE_NONE; i++)
            if ((list.move[i] & MOVE_FIELD_MASK) == field) first = list.move[i];
        const bool wanted = static_cast<long long>(ply) < settings.plies &&
                            (settings.only_side < 0 || settings.only_side == board.side);
        if (wanted && first == move) {
            const bool seen = std::any_of(played.begin(), played.end(), [&](const played_t& p) {
                return p.key == board.hash_key && p.move_field == field;
            });
            if (!seen) played.push_back({board.hash_key, field, board.side});
        }
        undo_t undo;
        apply_move(board, move, undo);
        board_compact_history(board);
    }
    return "";
}

bool is_start_fen(const std::string& fen) {
    // The move counters do not change the position.
    std::istringstream fields(fen);
    std::string placement, side, castling, en_passant;
    fields >> placement >> side >> castling >> en_passant;
    return placement + " " + side + " " + castling + " " + en_passant ==
           "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
}

void finish_game(const game_t& game, const settings_t& settings, book_t& book) {
    if (game.number == 0) return; // comments and blank lines between games
    std::string fault = game.fault;
    if (fault.empty() && game.depth > 0) fault = "variation without its closing ')'";
    if (fault.empty() && game.custom_start) fault = "not from the start position";
    std::vector<played_t> played;
    if (fault.empty()) fault = replay_game(game, settings, played);
    if (!fault.empty()) {
        std::fprintf(stderr, "make_book: game %lld: %s; skipped\n", game.number, fault.c_str());
        book.games_skipped++;
        return;
    }
    // Points per colour; an unknown or unfinished result says only that the moves were played.
    int points[2] = {1, 1};
    if (game.result == "1-0") points[WHITE] = 2, points[BLACK] = 0;
    if (game.result == "0-1") points[WHITE] = 0, points[BLACK] = 2;
    for (const played_t& p : played) {
        tally_t& tally = book.tallies[{p.key, p.move_field}];
        tally.games++;
        tally.points += points[p.side];
    }
}

// ---- Reading PGN ----------------------------------------------------------------------------

constexpr int NO_CHAR = -2;

struct reader_t {
    FILE* file;
    int peeked = NO_CHAR;
    bool line_start = true; // the next character begins a line
};

int peek_char(reader_t& in) {
    if (in.peeked == NO_CHAR) in.peeked = std::getc(in.file);
    return in.peeked;
}

int next_char(reader_t& in) {
    const int c = peek_char(in);
    in.peeked = NO_CHAR;
    in.line_start = c == '\n';
    return c;
}

void skip_line(reader_t& in) {
    for (int c = next_char(in); c != EOF && c != '\n';) c = next_char(in);
}

bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_name_char(int c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool ends_word(int c) {
    return c == EOF || is_space(c) || c == '{' || c == '}' || c == '(' || c == ')' || c == '[' ||
           c == ']' || c == ';' || c == '"' || c == '$';
}

struct parser_t {
    reader_t in;
    const settings_t& settings;
    book_t& book;
    game_t game;
};

void begin_game(parser_t& p) {
    if (p.game.number == 0) p.game.number = ++p.book.games_read;
}

void fault(parser_t& p, const char* what) {
    begin_game(p);
    if (p.game.fault.empty()) p.game.fault = what;
}

void end_game(parser_t& p) {
    finish_game(p.game, p.settings, p.book);
    p.game = game_t{};
}

// [Name "value"] on one line; a string may hold \" and \\.
void read_tag(parser_t& p) {
    reader_t& in = p.in;
    next_char(in); // '['
    while (is_blank(peek_char(in))) next_char(in);
    std::string name, value;
    while (is_name_char(peek_char(in))) name += static_cast<char>(next_char(in));
    while (is_blank(peek_char(in))) next_char(in);
    bool sound = !name.empty() && peek_char(in) == '"';
    if (sound) {
        next_char(in);
        for (;;) {
            const int c = peek_char(in);
            if (c == EOF || c == '\n' || c == '\r') {
                sound = false;
                break;
            }
            next_char(in);
            if (c == '"') break;
            if (c == '\\' && (peek_char(in) == '"' || peek_char(in) == '\\')) {
                value += static_cast<char>(next_char(in));
            } else {
                value += static_cast<char>(c);
            }
        }
    }
    if (sound) {
        while (is_blank(peek_char(in))) next_char(in);
        sound = peek_char(in) == ']';
    }
    if (!sound) {
        fault(p, "broken tag");
        skip_line(in); // what is left of the line is no use
        return;
    }
    next_char(in); // ']'
    if (name == "FEN") p.game.custom_start = !is_start_fen(value);
    if (name == "Result") p.game.result = value;
}

bool is_result(const std::string& word) {
    return word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*";
}

// A movetext word: a result, a move number ("12", "12.", "12..."), or a move, perhaps glued
// to its number ("12.e4"). True when the word ends the game.
bool read_word(parser_t& p, const std::string& word) {
    game_t& game = p.game;
    if (is_result(word)) {
        if (game.depth > 0) return false; // a variation's own ending
        game.result = word;
        return true;
    }
    if (game.depth > 0) return false;
    size_t i = 0;
    while (i < word.size() && is_digit(word[i])) i++;
    if (i == word.size()) return false; // a bare move number
    if (word[i] == '.') {
        while (i < word.size() && word[i] == '.') i++;
    } else {
        i = 0; // not a number: castling with zeros, or a broken move the replay will name
    }
    if (i < word.size()) game.moves.push_back(word.substr(i));
    return false;
}

void read_games(parser_t& p) {
    reader_t& in = p.in;
    for (int c = peek_char(in); c != EOF; c = peek_char(in)) {
        if (is_space(c)) {
            next_char(in);
        } else if (c == '%' && in.line_start) {
            skip_line(in); // an escaped line, meant for other programs
        } else if (c == ';') {
            skip_line(in);
        } else if (c == '{') {
            next_char(in);
            int d = next_char(in);
            while (d != EOF && d != '}') d = next_char(in);
            if (d == EOF) fault(p, "comment without its closing '}'");
        } else if (c == '[') {
            if (p.game.in_movetext) end_game(p);
            begin_game(p);
            read_tag(p);
        } else {
            begin_game(p);
            p.game.in_movetext = true;
            next_char(in);
            if (c == '(') {
                p.game.depth++;
            } else if (c == ')') {
                if (p.game.depth == 0) fault(p, "')' without its '('");
                if (p.game.depth > 0) p.game.depth--;
            } else if (c == '$') {
                while (is_digit(peek_char(in))) next_char(in);
            } else if (c == '}' || c == ']' || c == '"') {
                fault(p, "stray character in the moves");
            } else {
                std::string word(1, static_cast<char>(c));
                while (!ends_word(peek_char(in))) word += static_cast<char>(next_char(in));
                if (read_word(p, word)) end_game(p);
            }
        }
    }
    end_game(p);
}

// ---- Writing the book -----------------------------------------------------------------------

struct record_t {
    int move_field;
    long long weight;
};

void put_big_endian(unsigned char* bytes, uint64_t value, int size) {
    for (int i = size - 1; i >= 0; i--, value >>= 8) bytes[i] = static_cast<unsigned char>(value);
}

bool write_book(const book_t& book, const settings_t& settings, long long& positions,
                long long& records) {
    FILE* file = std::fopen(settings.book_path, "wb");
    if (file == nullptr) return false;
    bool sound = true;
    positions = records = 0;
    for (auto group = book.tallies.begin(); group != book.tallies.end();) {
        const uint64_t key = group->first.first;
        std::vector<record_t> kept;
        long long heaviest = 0;
        for (; group != book.tallies.end() && group->first.first == key; ++group) {
            const tally_t& tally = group->second;
            if (tally.games < settings.min_games || tally.points == 0) continue;
            kept.push_back({group->first.second, tally.points});
            heaviest = std::max(heaviest, tally.points);
        }
        // The engine's choice depends only on the ratios within a position: scaling keeps them.
        if (heaviest > WEIGHT_MAX)
            for (record_t& r : kept) r.weight = r.weight * WEIGHT_MAX / heaviest;
        std::erase_if(kept, [](const record_t& r) { return r.weight == 0; });
        // Heaviest first, for whoever reads the file; the engine does not care.
        std::sort(kept.begin(), kept.end(), [](const record_t& a, const record_t& b) {
            return a.weight != b.weight ? a.weight > b.weight : a.move_field < b.move_field;
        });
        if (!kept.empty()) positions++;
        for (const record_t& r : kept) {
            unsigned char bytes[16] = {};
            put_big_endian(bytes, key, 8);
            put_big_endian(bytes + 8, static_cast<uint64_t>(r.move_field), 2);
            put_big_endian(bytes + 10, static_cast<uint64_t>(r.weight), 2);
            if (std::fwrite(bytes, 1, sizeof bytes, file) != sizeof bytes) sound = false;
            records++;
        }
    }
    if (std::fclose(file) != 0) sound = false;
    return sound;
}

// ---- Command line ---------------------------------------------------------------------------

[[noreturn]] void usage_error(const char* message) {
    std::fprintf(stderr, "make_book: %s\n\n%s", message, USAGE);
    std::exit(2);
}

int read_count(const char* text) {
    long long value = 0;
    if (text == nullptr || *text == '\0') usage_error("a count is missing");
    for (const char* c = text; *c != '\0'; c++) {
        if (!is_digit(*c)) usage_error("a count must be a whole number");
        value = value * 10 + (*c - '0');
        if (value > COUNT_MAX) value = COUNT_MAX;
    }
    if (value < 1) usage_error("a count must be 1 or more");
    return static_cast<int>(value);
}

settings_t read_arguments(int argc, char** argv) {
    settings_t settings;
    std::vector<const char*> files;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(arg, "--help") == 0) {
            std::fputs(USAGE, stdout);
            std::exit(0);
        } else if (std::strcmp(arg, "--plies") == 0) {
            settings.plies = read_count(next);
            i++;
        } else if (std::strcmp(arg, "--min-games") == 0) {
            settings.min_games = read_count(next);
            i++;
        } else if (std::strcmp(arg, "--only") == 0) {
            if (next != nullptr && std::strcmp(next, "white") == 0) {
                settings.only_side = WHITE;
            } else if (next != nullptr && std::strcmp(next, "black") == 0) {
                settings.only_side = BLACK;
            } else {
                usage_error("--only takes white or black");
            }
            i++;
        } else if (arg[0] == '-' && arg[1] == '-') {
            usage_error("unknown option");
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) usage_error("a games file and a book file are needed");
    settings.games_path = files[0];
    settings.book_path = files[1];
    return settings;
}

} // namespace

int main(int argc, char** argv) {
    platform_output_binary();
    board_tables_init();
    const settings_t settings = read_arguments(argc, argv);

    FILE* games = std::fopen(settings.games_path, "rb");
    if (games == nullptr) {
        std::fprintf(stderr, "make_book: cannot open %s\n", settings.games_path);
        return 1;
    }
    book_t book;
    parser_t parser{reader_t{games}, settings, book, game_t{}};
    read_games(parser);
    const bool read_failed = std::ferror(games) != 0;
    std::fclose(games);
    if (read_failed) {
        std::fprintf(stderr, "make_book: cannot read %s\n", settings.games_path);
        return 1;
    }

    long long positions = 0, records = 0;
    if (!write_book(book, settings, positions, records)) {
        std::fprintf(stderr, "make_book: cannot write %s\n", settings.book_path);
        return 1;
    }
    std::printf("%lld games read, %lld skipped, %lld positions, %lld records written\n",
                book.games_read, book.games_skipped, positions, records);
    return 0;
}
