#include "port/port_operations.h"
#include "zmodem/zmodem_wire.h"

namespace {

// Whether B goes on the line behind a ZDLE: the flow-control characters,
// ZDLE and their high-bit forms, a CR after '@' (which would complete a
// Telenet escape, "@" CR), and every control character, 0x00-0x1F and
// 0x80-0x9F, when the receiver asked for all of them.
constexpr bool NeedsEscape(uint8_t LastSent, uint8_t B, bool AllControls) {
  if (AllControls && (B & 0x60) == 0) return true;
  // Most bytes share no bit with 0x11 and need no further look.
  if ((B & 0x11) == 0) return false;
  switch (B) {
    // clang-format off
    case 0x10: case 0x11: case 0x13: case 0x18:
    case 0x90: case 0x91: case 0x93:
      // clang-format on
      return true;
    default:
      return (B & 0x7F) == 0x0D && (LastSent & 0x7F) == 0x40;
  }
}

// The rule above for every byte, worked out once, so that a byte costs
// one look-up: 0 never escaped, 1 always, 2 only after '@'.
struct EscapeRules {
  uint8_t Of[256];
};

constexpr EscapeRules MakeEscapeRules(bool AllControls) {
  EscapeRules rules{};
  for (int b = 0; b < 256; ++b) {
    const bool afterAt = NeedsEscape(0x40, static_cast<uint8_t>(b), AllControls);
    const bool otherwise = NeedsEscape(0x00, static_cast<uint8_t>(b), AllControls);
    rules.Of[b] = otherwise ? 1 : afterAt ? 2 : 0;
  }
  return rules;
}

constexpr EscapeRules SomeControlsRules = MakeEscapeRules(false);
constexpr EscapeRules AllControlsRules = MakeEscapeRules(true);

const uint8_t* RulesFor(const ZmodemRecord* Engine) {
  return Engine->EscapeControls ? AllControlsRules.Of : SomeControlsRules.Of;
}

// The escape rule on one byte: Out gets one or two characters, LastSent
// follows what goes on the line.
inline uint16_t Escape(uint8_t& LastSent, uint8_t B, uint8_t* Out, const uint8_t* Rules) {
  const uint8_t rule = Rules[B];
  if (rule == 1 || (rule == 2 && (LastSent & 0x7F) == 0x40)) {
    LastSent = B ^ 0x40;
    Out[0] = ZDLE;
    Out[1] = LastSent;
    return 2;
  }
  LastSent = B;
  Out[0] = B;
  return 1;
}

}  // namespace

void PutEscaped(ZmodemRecord* Engine, uint8_t B) {
  uint8_t out[2];
  uint16_t n = Escape(Engine->LastSent, B, out, RulesFor(Engine));
  PortRecord* port = Engine->Common->Port;
  for (uint16_t i = 0; i < n; ++i) PutChar(port, out[i]);
}

ShortString<2> EscapeToText(ZmodemRecord* Engine, uint8_t B) {
  uint8_t out[2];
  uint16_t n = Escape(Engine->LastSent, B, out, RulesFor(Engine));
  return ShortString<2>(std::string_view(reinterpret_cast<const char*>(out), n));
}

uint16_t EscapeBlock(ZmodemRecord* Engine, const uint8_t* In, uint16_t Count, uint8_t* Out) {
  uint8_t last = Engine->LastSent;
  uint16_t length = 0;
  const uint8_t* rules = RulesFor(Engine);
  for (uint16_t i = 0; i < Count; ++i)
    length = static_cast<uint16_t>(length + Escape(last, In[i], Out + length, rules));
  Engine->LastSent = last;
  return length;
}
