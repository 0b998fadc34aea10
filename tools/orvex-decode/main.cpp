// orvex-decode FILE: replays the input reports of a recorded capture through the decoder and
// prints what it made of them as JSON lines. Exit code 1 when the firmware gate tripped, 2 for a
// malformed capture or a file that cannot be read.

#include "CaptureFile.h"

#include <QCoreApplication>

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: orvex-decode FILE\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << "orvex-decode: cannot open " << argv[1] << '\n';
        return 2;
    }
    // The firmware message names the application, as the terminal does.
    QCoreApplication::setApplicationName(QStringLiteral("OrvexTerminal"));
    std::ios::sync_with_stdio(false);
    return orvex::capture::replay(file, std::cout, std::cerr);
}
