// The minimal rule pack (minrules.h).
#include "tools/irf/minrules.h"

namespace navi::irf {

namespace {

// Test kinds of the rule records (token type tested).
constexpr uint8_t kTestDigits = 1;   // type 3
constexpr uint8_t kTestSymbol = 2;   // type 2
constexpr uint8_t kTestLetters = 3;  // type 5
constexpr uint8_t kTestChinese = 4;  // type 6
constexpr uint8_t kTestNumber = 5;   // type 3 or 4

// Action bytes for token 0.
constexpr uint8_t kFeedChinese = 0x00;
constexpr uint8_t kFeedLetters = 0x20;
constexpr uint8_t kFeedNumber = 0x60;
constexpr uint8_t kFeedSymbol = 0x80;

RuleNode root(uint8_t test, uint8_t action)
{
    RuleNode node;
    node.token = 0;
    node.test = test;
    node.terminal = RuleTerminal{1, {action}};
    return node;
}

}  // namespace

RulePack minimalRulePack()
{
    RulePack pack;
    pack.roots = {
        root(kTestChinese, kFeedChinese), root(kTestDigits, kFeedNumber), root(kTestNumber, kFeedNumber),
        root(kTestLetters, kFeedLetters), root(kTestSymbol, kFeedSymbol),
    };
    return pack;
}

}  // namespace navi::irf
