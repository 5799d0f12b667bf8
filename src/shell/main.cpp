// Zorvan: a UCI chess engine. It reads no arguments; everything arrives over standard input.
#include "shell/uci.h"

int main() {
    startup();
    uci_loop();
}
