// trace-gen's command line (tracegen_args.h).
#include "tools/tracegen/tracegen_args.h"

#include <cerrno>
#include <cstdlib>

namespace navi::tools {

// Walks the arguments in option-value pairs, storing each value as it is checked, then tests what
// only the whole line can show: required options, the choice of source and the kind's name. The
// first problem ends the parse with its reason in *why. *out is reset at the start and filled
// along the way, so after a false return it may hold part of the line.
bool parseTraceGenArgs(const std::vector<std::string> &args, TraceGenArgs *out, std::string *why)
{
    *out = TraceGenArgs{};
    std::string kindName;
    bool haveSeed = false, haveSigma = false;
    auto fail = [why](const std::string &text) {
        *why = text;
        return false;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a != "--data" && a != "--kind" && a != "--geojson" && a != "--seed" && a != "--sigma" && a != "--out") {
            return fail("unknown argument " + a);
        }
        if (i + 1 >= args.size()) return fail(a + " needs a value");
        const std::string &v = args[++i];
        std::string *text = a == "--data"      ? &out->data
                            : a == "--kind"    ? &kindName
                            : a == "--geojson" ? &out->geojson
                            : a == "--out"     ? &out->out
                                               : nullptr;
        if (text != nullptr) {
            // Text options need no seen flag: an empty value is refused below, so a non-empty
            // target means the option came before.
            if (!text->empty()) return fail(a + " given twice");
            if (v.empty()) return fail("empty " + a);
            *text = v;
            continue;
        }
        char *end = nullptr;
        errno = 0;
        if (a == "--seed") {
            if (haveSeed) return fail("--seed given twice");
            const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
            // The first character must be a digit because strtoull itself would skip spaces and
            // accept a sign, wrapping "-1" round to a huge number.
            if (v.empty() || v[0] < '0' || v[0] > '9' || *end != 0 || errno != 0 || n > 0xFFFFFFFFull) {
                return fail("--seed takes a whole number of 0 to 4294967295");
            }
            out->seed = static_cast<uint32_t>(n);
            haveSeed = true;
        } else {
            if (haveSigma) return fail("--sigma given twice");
            const double s = std::strtod(v.c_str(), &end);
            // Written as a negated range so that "nan", which strtod accepts, fails too.
            if (v.empty() || *end != 0 || errno != 0 || !(s >= 0.0 && s <= kMaxTraceSigma)) {
                return fail("--sigma takes metres of 0 to 1000");
            }
            out->sigma = s;
            haveSigma = true;
        }
    }
    if (out->data.empty()) return fail("--data is required");
    if (out->out.empty()) return fail("--out is required");
    // Equal emptiness means both were given or neither.
    if (kindName.empty() == out->geojson.empty()) return fail("give either --kind or --geojson");
    out->fromLine = !out->geojson.empty();
    if (!out->fromLine && !driveKindOf(kindName, &out->kind)) return fail("unknown kind " + kindName);
    return true;
}

}  // namespace navi::tools
