// The exports, the effect header and the operations table as a host sees them.
#include "Fixture.h"
#include "platform/Platform.h"

#include <cstring>

using testsupport::BuiltPlugin;
using fixture::PlugInTest;

// The display name is exactly 12 bytes with zero padding, the value 75 is stored, and the
// properties record gets 1 at byte offsets 0, 4 and 16 only (or is skipped when null).
TEST(Exports, DefPropsWritesNameValueAndThreeFields) {
  char name[12];
  std::memset(name, 'x', sizeof name);
  int32_t value = 0;
  BuiltPlugin().DefProps(name, &value, nullptr);
  EXPECT_EQ(0, std::memcmp(name, "Quellin\0\0\0\0\0", 12));
  EXPECT_EQ(75, value);

  unsigned char props[24];
  std::memset(props, 0xAB, sizeof props);
  BuiltPlugin().DefProps(name, &value, props);
  for (int offset = 0; offset < 24; offset += 4) {
    int32_t field;
    std::memcpy(&field, props + offset, 4);
    if (offset == 0 || offset == 4 || offset == 16) {
      EXPECT_EQ(1, field) << offset;
    } else {
      EXPECT_EQ(static_cast<int32_t>(0xABABABAB), field) << offset;
    }
  }
}

// UnLoadEffect ignores a null effect and reports 1; a loaded one also reports 1.
TEST(Exports, UnloadReturnsOneAlways) {
  EXPECT_EQ(1, BuiltPlugin().Unload(nullptr));
  hostlib::Instance host(BuiltPlugin());
  ASSERT_TRUE(host.Load());
  EXPECT_EQ(1, host.Unload());
}

// The header carries the table, the callback, the LoadEffect values and its fixed constants.
TEST_F(PlugInTest, HeaderHoldsLoadValues) {
  host = std::make_unique<hostlib::Instance>(BuiltPlugin());
  ASSERT_TRUE(host->Load(0x1234, 0x5678));
  const auto* h = reinterpret_cast<const EffectHeader*>(host->Effect());
  EXPECT_NE(nullptr, h->Operations);
  EXPECT_EQ(&hostlib::Instance::Callback, h->Callback);
  EXPECT_EQ(0, h->Zero1);
  EXPECT_EQ(0x1234, h->HostValue);
  EXPECT_EQ(0, h->Zero2);
  EXPECT_EQ(0, h->Zero3);
  EXPECT_EQ(0x5678, h->ParentWindow);
  EXPECT_EQ(2, h->Two);
}

// Slot 1 writes the name in 12 bytes; the unnamed slots return their constants.
TEST_F(PlugInTest, NameAndUnnamedSlots) {
  char name[12];
  std::memset(name, 'x', sizeof name);
  Host().GetEffectName(name);
  EXPECT_EQ(0, std::memcmp(name, "Quellin\0\0\0\0\0", 12));
  const EffectOperations& ops = Host().Ops();
  ZREffect* e = Host().Effect();
  EXPECT_EQ(0, ops.Op14(e, 7));
  EXPECT_EQ(1, ops.Op15(e, 1, 2, 3, 4, 5, 6, 7));
  EXPECT_EQ(1, ops.Op16(e, 1, 2));
  EXPECT_EQ(0, ops.Op23(e, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11));
  ops.Op21(e, 1, 2, 3);
  // GetWindow hands out the plug-in window, titled "Quellin", owned by the host's window.
  const plat::Wnd window = plat::FromValue(Host().GetWindow());
  ASSERT_TRUE(plat::IsWindow(window));
  char title[16] = {};
  plat::GetWindowText(window, title, sizeof title);
  EXPECT_STREQ("Quellin", title);
}

// Pin names: "Input[%d]" with the index as passed, "Output" for any index, nothing for another
// direction; true in every case.
TEST_F(PlugInTest, PinNames) {
  struct Case {
    int32_t Pin, Direction;
    const char* Expected;
  } cases[] = {{3, 0, "Input[3]"}, {-1, 0, "Input[-1]"}, {7, 1, "Output"}, {0, 2, "untouched"}};
  for (const Case& c : cases) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "untouched");
    EXPECT_EQ(1, Host().GetPinName(c.Pin, c.Direction, buf));
    EXPECT_STREQ(c.Expected, buf) << c.Pin << "/" << c.Direction;
  }
}

// The preferred pin format is 64-bit float at the host block length; direction 3 fills nothing.
TEST_F(PlugInTest, PreferredPinFormat) {
  hostlib::HostConfig config;
  config.BlockLength = 333;
  Make(config);
  for (int32_t direction : {0, 1}) {
    PinFormat f;
    std::memset(&f, 0x5A, sizeof f);
    EXPECT_EQ(direction == 1 ? 1 : 0, Host().GetPinFormat(9, direction, &f));
    EXPECT_EQ(PinFloat64, f.Format);
    EXPECT_EQ(0, f.Preferred);
    EXPECT_EQ(333, f.BlockLength);
    EXPECT_EQ(333, f.BlockLength2);
  }
  PinFormat f, before;
  std::memset(&f, 0x5A, sizeof f);
  before = f;
  EXPECT_EQ(-1, Host().GetPinFormat(0, 3, &f));
  EXPECT_EQ(0, std::memcmp(&f, &before, sizeof f));
}

// SetInputPins/SetOutputPins report the host's counts and change nothing.
TEST_F(PlugInTest, SetPinsReportsHostCounts) {
  hostlib::HostConfig config;
  config.InputPins = 4;
  config.OutputPins = 2;
  Make(config);
  EXPECT_EQ(4, Host().Ops().SetInputPins(Host().Effect(), 7, 0));
  EXPECT_EQ(2, Host().Ops().SetOutputPins(Host().Effect(), 7, 0));
  EXPECT_EQ(4, Host().Config.InputPins);
  EXPECT_EQ(2, Host().Config.OutputPins);
  EXPECT_EQ(4, Host().Ops().GetInputPinCount(Host().Effect()));
}

// The base table of the effect object returns its documented constants.
TEST(BaseEffect, DefaultsOfEverySlot) {
  ZREffect base(nullptr, 0, 0);
  const EffectOperations& ops = *base.Header.Operations;
  char buf[4] = "abc";
  ops.GetEffectName(&base, buf);
  EXPECT_STREQ("abc", buf);
  EXPECT_EQ(1, ops.Process(&base, nullptr, nullptr, 0));
  EXPECT_EQ(0, ops.GetPinName(&base, 0, 0, buf));
  EXPECT_EQ(0, ops.GetParameter(&base, 1, buf));
  EXPECT_EQ(0, ops.GetPinFormat(&base, 0, 0, nullptr));
  EXPECT_EQ(0, ops.GetWindow(&base));
  EXPECT_EQ(0, ops.Op14(&base, 0));
  EXPECT_EQ(1, ops.Op15(&base, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(1, ops.Op16(&base, 0, 0));
  EXPECT_EQ(0, ops.SetPinFormat(&base, 0, 0, nullptr));
  EXPECT_EQ(0, ops.Op23(&base, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(0, ops.StepParameter(&base, 2, 1, 5, nullptr));
  EXPECT_EQ(0, ops.SetInputPins(&base, 1, 0));  // no host: the callback is not called
}
