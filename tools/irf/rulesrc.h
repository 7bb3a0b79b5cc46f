// The authored text form of a normalisation rule pack (rules.h's RulePack),
// as data/speech/rules-mode0.txt holds it.
//
// One rule per line; a rule indented deeper than the rule above it is that
// rule's child (spaces only; a dedent must return to an indentation used
// above). "#" starts a comment outside strings; blank lines are skipped.
//
//   t<i> <test> [<op> <datum>] [=> prio <p> do <action> ...]
//
// t<i>   the token the rule tests, 0..14 places from the window start.
// test   any digits symbol letters chinese number month unit   (no datum)
//        text prefix upper head tail   (a string datum "...")
//        length value                  (a number datum 0..65535)
//        head/tail store a byte count N first: the rule compares the
//        token's first/last N bytes with the string (a token shorter than N
//        fails); N is the string's length, or given: head(2) any-of "个`条"
//        (the first character is one of the list).
// op     string tests: in (the token occurs inside the string), has (the
//        string occurs inside the token), == , != , any-of and none-of
//        (items separated by "`" occur / none occurs inside the token);
//        number tests: < > == != ; op(N) writes operator N as given. A string
//        test without an operator compares with ==.
// prio   1..255; the actions, in program order:
//        cn(N) en(N) digits(N) code(N) value(N) sym(N) minutes(N)
//            feed token N as Chinese text, English, digits one by one,
//            digits without "幺", a value, a symbol, minutes
//        cntext("两") entext("km") symtext("，")  feed the literal text
//        pack(i,j,..)  pack tokens i, j, .. and feed them as one value
//        table         feed the unit or month table's reading
//        cnfeed(N,s)   feed token N without its first s bytes as Chinese text
// Strings are UTF-8 in the file and stored as GBK; \" \\ and \xHH (one raw
// byte, stored as given) are the escapes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/irf/result.h"
#include "tools/irf/rules.h"

namespace navi::irf {

// The pack the text describes, or nothing and "line N: reason" in *error.
std::optional<RulePack> parseRuleSource(std::string_view text, std::string *error);

// parseRuleSource then writeRulePack: the section's bytes.
std::optional<Bytes> compileRuleSource(std::string_view text, std::string *error);

}  // namespace navi::irf
