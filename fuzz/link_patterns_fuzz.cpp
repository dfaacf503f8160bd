// The link pattern file beside the probe library. Promises: a file's patterns are its lines that hold
// one valid pattern (blanks around it and a "#" comment after it allowed), up to the last line end within
// the first 4096 bytes, and they replace the defaults (a file with none counts no link); reading the file and parsing
// its text give the same patterns; a valid pattern has no "/", no blank, no "[" left open, no "\" at its end, and needs
// no more characters than an interface name has.

#include "FuzzCommon.h"

#include "rasapi32/LinkPatterns.h"

#include <cstring>
#include <fnmatch.h>
#include <net/if.h>
#include <string>
#include <vector>

using namespace dialmera::ras;

namespace {
bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The patterns of a file, as the rules above say, in a plain way of their own.
std::vector<std::string> Expected(std::string text) {
    if (text.size() > PatternFileLimit) {
        const std::size_t end = text.rfind('\n', PatternFileLimit);
        text = end == std::string::npos ? std::string() : text.substr(0, end);
    }
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        std::size_t first = 0;
        while (first < line.size() && Blank(line[first]))
            ++first;
        std::size_t last = first;
        while (last < line.size() && !Blank(line[last]))
            ++last;
        std::size_t rest = last;
        while (rest < line.size() && Blank(line[rest]))
            ++rest;
        if (first == line.size() || line[first] == '#')
            continue;
        if (rest != line.size() && !(rest > last && line[rest] == '#'))
            continue;
        const std::string pattern = line.substr(first, last - first);
        if (LinkPatterns::IsValid(pattern.data(), pattern.size()))
            out.push_back(pattern);
    }
    return out;
}

// What IsValid promises of a pattern it takes.
void CheckValid(const std::string& p) {
    FUZZ_CHECK(!p.empty() && p.find('/') == std::string::npos && p.find('\0') == std::string::npos);
    for (char c : p)
        FUZZ_CHECK(!Blank(c) && c != '\n', "a valid pattern holds a blank: %s", p.c_str());
    // An odd run of "\" at the end escapes nothing, or sits in a bracket that never closes.
    const std::size_t kept = p.find_last_not_of('\\');
    const std::size_t run = kept == std::string::npos ? p.size() : p.size() - 1 - kept;
    FUZZ_CHECK(run % 2 == 0, "a valid pattern ends in an escape: %s", p.c_str());
    // A plain name needs as many characters as it has.
    if (p.find_first_of("*?[\\") == std::string::npos)
        FUZZ_CHECK(p.size() <= IFNAMSIZ - 1, "a valid pattern longer than any name: %s", p.c_str());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [textBytes, nameBytes] = fuzz::Split(fuzz::Input(data, size));
    const std::string text(textBytes.constData(), static_cast<std::size_t>(textBytes.size()));
    const std::vector<std::string> expected = Expected(text);
    for (const std::string& p : expected)
        CheckValid(p);

    LinkPatterns parsed;
    parsed.Parse(text.data(), text.size());
    fuzz::Put(QStringLiteral("rasapi32.conf"), textBytes);
    LinkPatterns loaded;
    loaded.Load(QFile::encodeName(fuzz::DataPath(QStringLiteral("rasapi32.conf"))).constData());

    // Names to try: some of every kind, the fuzzer's own, and each pattern's text taken as a name.
    std::vector<std::string> names = {"ppp0", "wwan0", "wwp0s20f0u6", "tun0", "wg0", "eth0", "lo", ""};
    std::string own(nameBytes.constData(),
                    static_cast<std::size_t>(std::min<qsizetype>(nameBytes.size(), IFNAMSIZ - 1)));
    own = own.substr(0, own.find('\0'));
    names.push_back(own);
    // A few of them: a long file holds hundreds, and each name is tried against every pattern.
    for (std::size_t i = 0; i < expected.size() && i < 8; ++i)
        names.push_back(expected[i].substr(0, IFNAMSIZ - 1));
    for (const std::string& name : names) {
        bool want = false;
        for (const std::string& p : expected)
            want = want || fnmatch(p.c_str(), name.c_str(), 0) == 0;
        FUZZ_CHECK(parsed.Matches(name.c_str()) == want, "\"%s\": parsed %d, the rules say %d", name.c_str(),
                   parsed.Matches(name.c_str()), want);
        FUZZ_CHECK(loaded.Matches(name.c_str()) == want, "\"%s\": loaded %d, the rules say %d", name.c_str(),
                   loaded.Matches(name.c_str()), want);
    }
    return 0;
}
