#include "app/startup.h"

#include <sys/stat.h>

namespace kora {

namespace {

std::string Trim(const std::string& s) {
    const char* ws = " \t\r\n";
    auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool IPv4Zerlegen(const std::string& text, int out[4]) {
    std::string t = Trim(text);
    int dots = 0;
    for (char c : t) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    if (dots != 3) return false;
    int part = 0;
    std::size_t start = 0;
    for (int k = 0; k < 4; ++k) {
        std::size_t end = t.find('.', start);
        if (end == std::string::npos) end = t.size();
        std::string p = t.substr(start, end - start);
        int v = 256;  // an empty part does not count as a number
        if (!p.empty() && p.size() <= 3) v = std::stoi(p);
        if (v > 255) return false;
        out[part++] = v;
        start = end + 1;
    }
    return true;
}

std::string ServerAdresse(const std::string& configuredServerIP, const std::string& meineIP) {
    if (!Trim(configuredServerIP).empty()) return configuredServerIP;
    int n[4];
    if (IPv4Zerlegen(meineIP, n)) {
        if (n[0] == 10 && n[1] >= 16) return "10." + std::to_string(n[1] / 16 * 16) + ".1.1";
        if (n[0] == 172 && n[1] == 16) return "10." + std::to_string(n[2] / 16 * 16) + ".1.1";
    }
    return kDefaultServerIP;
}

std::vector<std::string> ProzessZeilen(const std::string& pgrepOutput) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= pgrepOutput.size()) {
        std::size_t end = pgrepOutput.find('\n', start);
        if (end == std::string::npos) end = pgrepOutput.size();
        std::string line = Trim(pgrepOutput.substr(start, end - start));
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string ZweiteInstanzText(const std::string& pgrepOutput) {
    std::string text =
        "Warnung!\r\rBitte starten Sie das Programm nur einmal.\rDer zweite Start wird nun "
        "abgebrochen.\r\rProzess-IDs:\r";
    auto lines = ProzessZeilen(pgrepOutput);
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\r" : "") + lines[i];
    return text;
}

std::string LayoutDatei(const std::string& homeDir, const std::string& programDir) {
    std::string personal = homeDir + "/.kora/layout.ini";
    if (FileExists(personal)) return personal;
    return programDir + "layout.ini";
}

Timeouts BerechneTimeouts(int tcpTimeoutSE, int socketTimeoutSE, int tcpTimeoutCL, int socketTimeoutCL,
                          int loginLoop, int getInfoLoop) {
    return Timeouts{tcpTimeoutSE < 1 ? 3000 : tcpTimeoutSE,
                    socketTimeoutSE,
                    tcpTimeoutCL < 1 ? 1000 : tcpTimeoutCL,
                    socketTimeoutCL,
                    loginLoop < 1 ? 20000 : loginLoop,
                    getInfoLoop < 1 ? 2600 : getInfoLoop};
}

}  // namespace kora
