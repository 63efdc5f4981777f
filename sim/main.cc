// SPDX-License-Identifier: GPL-3.0-or-later
// korasim: the simulated classroom (school-server console service and
// pupil-PC services on loopback addresses).
#include <glibmm/init.h>

#include <iostream>
#include <string>
#include <vector>

#include "sim/korasim.h"

// Initializes glibmm, then prints usage only when the sole argument is --help or -h. Otherwise it
// parses the arguments into Options. A bad command line prints the parser's message and exits with
// kExitUsage (2); in every other case Run's result becomes the exit code.
int main(int argc, char** argv) {
    Glib::init();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << "korasim --scenario DATEI [--journal DATEI] [--server-addr 127.0.0.1] [--server-port N]\n"
                     "        [--pc-port N] [--pc-net 127.A.B] [--ready-file DATEI] [--wol-port N]\n"
                     "        [--work-dir ORDNER] [--ssl-cert PEM --ssl-key PEM [--ssl-port N]]\n";
        return 0;
    }
    kora::sim::Options options;
    std::string error;
    if (!kora::sim::ParseOptions(args, options, error)) {
        std::cerr << "korasim: " << error << "\n";
        return kora::sim::kExitUsage;
    }
    return kora::sim::Run(options);
}
