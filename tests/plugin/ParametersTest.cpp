// The host parameter table: descriptors, registration per mode, enable rules, reading, writing
// and stepping values, and the set-only ids.
#include "Fixture.h"

#include <cstring>
#include <string>

using fixture::PlugInTest;

namespace {

std::vector<int32_t> Ids(std::initializer_list<int32_t> ids) { return ids; }

bool EnabledAtHost(hostlib::Instance& h, int32_t id) {
  auto it = h.Parameters.find(id);
  EXPECT_NE(it, h.Parameters.end()) << "id " << id << " not registered";
  return it != h.Parameters.end() && it->second.Enabled;
}

}  // namespace

// Each mode registers its own list in reverse order, then the common list in reverse order; a
// mode change first removes every registered id in registration order.
TEST_F(PlugInTest, RegistrationAndRemovalOrders) {
  hostlib::Instance& h = Host();
  h.RegisterParameters();
  const auto calibration = Ids({9, 7, 6, 2, 3, 8, 0, 1});
  EXPECT_EQ(calibration, h.AddOrder);

  h.ClearLog();
  h.SetInt(ParamMode, ModeRealTime);
  const auto realTime = Ids({24, 23, 20, 18, 14, 15, 16, 17, 19, 22, 9, 13, 12, 11, 21, 10, 2, 3,
                             8, 0, 1});
  EXPECT_EQ(calibration, h.RemoveOrder);
  EXPECT_EQ(realTime, h.AddOrder);
  EXPECT_EQ(1, h.ChangedCount(ParamMode));

  h.ClearLog();
  h.SetInt(ParamMode, ModeOffline);
  EXPECT_EQ(realTime, h.RemoveOrder);
  EXPECT_EQ(Ids({24, 2, 3, 8, 0, 1}), h.AddOrder);
  EXPECT_EQ(6u, h.Parameters.size());
}

// A second RegisterParameters in the same mode hands no id over twice.
TEST_F(PlugInTest, RepeatedRegistrationAddsNothing) {
  Host().RegisterParameters();
  Host().ClearLog();
  Host().RegisterParameters();
  EXPECT_TRUE(Host().AddOrder.empty());
  Host().SetInt(ParamMode, ModeRealTime);
  EXPECT_EQ(8u, Host().RemoveOrder.size());
}

// Names, types, sizes and auxiliary records of the registered descriptors.
TEST_F(PlugInTest, DescriptorsAndAuxiliaryRecords) {
  hostlib::Instance& h = Host();
  h.SetInt(ParamMode, ModeRealTime);
  h.SetInt(ParamMode, ModeCalibration);
  h.SetInt(ParamMode, ModeRealTime);
  struct Row {
    int32_t Id;
    const char* Name;
    int32_t Type, Size, AuxKind, AuxSize;
  } rows[] = {
      {0, "Pin Type", 10, static_cast<int32_t>(sizeof(PinFormat)), 0, 0},
      {1, "Mute", 9, 4, 4, 572},
      {2, "Mode", 4, 4, 2, static_cast<int32_t>(sizeof(OptionList))},
      {3, "Input Channel", 4, 4, 1, 32},
      {8, "KORB Sample Rate", 4, 4, 0, 0},
      {9, "MLS Order", 4, 4, 1, 32},
      {10, "Identification Signal", 4, 4, 2, static_cast<int32_t>(sizeof(OptionList))},
      {11, "Identification Signal Len [sec]", 7, 8, 1, 32},
      {12, "IR Length [sample]", 4, 4, 1, 32},
      {13, "Input+Output Latency [sample]", 4, 4, 1, 32},
      {14, "Identification Average Factor [0-1]", 7, 8, 1, 32},
      {15, "Sweep", 4, 4, 2, static_cast<int32_t>(sizeof(OptionList))},
      {16, "Sweep Domain Generation", 4, 4, 2, static_cast<int32_t>(sizeof(OptionList))},
      {17, "Sweep Repetitions", 4, 4, 1, 32},
      {18, "Sweep Time Freq Limit [Hz]", 14, 16, 6, 40},
      {19, "Sweep Length [sample]", 4, 4, 0, 0},
      {20, "Sweep Freq Fade", 9, 4, 0, 0},
      {21, "Initial Silence [sec]", 7, 8, 1, 32},
      {22, "MLS Repetitions", 4, 4, 2, static_cast<int32_t>(sizeof(OptionList))},
      {23, "Identification State: Done", 9, 4, 0, 0},
      {24, "Filter IR by BP", 9, 4, 0, 0},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(h.Parameters.count(r.Id)) << r.Id;
    const ParameterDescriptor* d = h.Parameters[r.Id].Descriptor;
    EXPECT_STREQ(r.Name, d->Name) << r.Id;
    EXPECT_EQ(r.Id, d->Id);
    EXPECT_EQ(r.Type, d->Type) << r.Id;
    EXPECT_EQ(r.Size, d->Size) << r.Id;
    if (r.AuxKind == 0) {
      EXPECT_EQ(nullptr, d->Aux) << r.Id;
      continue;
    }
    ASSERT_NE(nullptr, d->Aux) << r.Id;
    int32_t head[2];
    std::memcpy(head, d->Aux, sizeof head);
    EXPECT_EQ(r.AuxKind, head[0]) << r.Id;
    EXPECT_EQ(r.AuxSize, head[1]) << r.Id;
  }
  EXPECT_EQ(0, h.Parameters[23].Descriptor->Enabled);

  const auto* ir = static_cast<const IntRange*>(h.Parameters[12].Descriptor->Aux);
  EXPECT_EQ(1, ir->Flag);
  EXPECT_EQ(2147483647.0, ir->Max);
  EXPECT_EQ(-2147483648.0, ir->Min);
  const auto* dr = static_cast<const DoubleRange*>(h.Parameters[21].Descriptor->Aux);
  EXPECT_EQ(1.7976931348623157e308, dr->Max);
  EXPECT_EQ(-1.7976931348623157e308, dr->Min);
  const auto* sw = static_cast<const SwitchLabels*>(h.Parameters[1].Descriptor->Aux);
  EXPECT_STREQ("ON", sw->On);
  EXPECT_STREQ("OFF", sw->Off);
  const auto* ai = static_cast<const ArrayInfo*>(h.Parameters[18].Descriptor->Aux);
  EXPECT_EQ(0, ai->Zero);
  EXPECT_EQ(0, ai->Flag);
  EXPECT_STREQ("", ai->Text);
  EXPECT_EQ(0, ai->Flag2);
  EXPECT_EQ(40, ai->Forty);
}

// Option lists show their texts in table order, each pointing at a cell with the option's value;
// "MLS" and "Silence" share their cells between the two signal lists.
TEST_F(PlugInTest, OptionListsAndCells) {
  hostlib::Instance& h = Host();
  h.SetInt(ParamMode, ModeRealTime);
  auto options = [&](int32_t id) {
    std::vector<std::pair<std::string, int32_t>> out;
    const auto* list = static_cast<const OptionList*>(h.Parameters[id].Descriptor->Aux);
    for (int32_t k = 0; k < list->Count; ++k) {
      out.emplace_back(list->First[k].Text, *list->First[k].Value);
    }
    return out;
  };
  using V = std::vector<std::pair<std::string, int32_t>>;
  EXPECT_EQ((V{{"Offline Identification", 2}, {"Real Time Identification", 1},
               {"Calibration", 0}}),
            options(ParamMode));
  EXPECT_EQ((V{{"MLS", 0}, {"Sweep", 1}, {"Silence", 4}}), options(ParamIdentificationSignal));
  EXPECT_EQ((V{{"Linear Sweep", 0}, {"Logarithmic Sweep", 1}}), options(ParamSweepLaw));
  EXPECT_EQ((V{{"Time Domain", 0}, {"Frequency Domain", 1}}), options(ParamSweepDomain));
  EXPECT_EQ((V{{"1", 1}, {"3", 3}}), options(ParamMlsRepetitions));
  const auto* ident = static_cast<const OptionList*>(h.Parameters[10].Descriptor->Aux);
  h.SetInt(ParamMode, ModeCalibration);
  EXPECT_EQ((V{{"MLS", 0}, {"Pink Noise", 3}, {"Pure Tone", 2}, {"Silence", 4}}),
            options(ParamCalibrationSignal));
  const auto* cal = static_cast<const OptionList*>(h.Parameters[6].Descriptor->Aux);
  EXPECT_EQ(ident->First[0].Value, cal->First[0].Value);
  EXPECT_EQ(ident->First[2].Value, cal->First[3].Value);
}

// The enable rules of each mode follow the signal and the sweep domain.
TEST_F(PlugInTest, EnableRulesFollowSignalAndDomain) {
  hostlib::Instance& h = Host();
  h.RegisterParameters();
  EXPECT_TRUE(EnabledAtHost(h, 7));  // pure tone
  EXPECT_FALSE(EnabledAtHost(h, 9));
  h.SetInt(ParamCalibrationSignal, SignalMls);
  EXPECT_FALSE(EnabledAtHost(h, 7));
  EXPECT_TRUE(EnabledAtHost(h, 9));

  h.SetInt(ParamMode, ModeRealTime);  // sweep, time domain
  for (int32_t id : {19, 17, 16, 15, 14, 18}) EXPECT_TRUE(EnabledAtHost(h, id)) << id;
  for (int32_t id : {9, 22, 20, 11}) EXPECT_FALSE(EnabledAtHost(h, id)) << id;
  h.SetInt(ParamSweepDomain, 1);
  EXPECT_FALSE(EnabledAtHost(h, 18));
  EXPECT_TRUE(EnabledAtHost(h, 20));
  h.SetInt(ParamIdentificationSignal, SignalMls);
  for (int32_t id : {9, 22}) EXPECT_TRUE(EnabledAtHost(h, id)) << id;
  for (int32_t id : {19, 17, 16, 15, 14, 18, 20, 11}) EXPECT_FALSE(EnabledAtHost(h, id)) << id;
  h.SetInt(ParamIdentificationSignal, SignalSilence);
  EXPECT_TRUE(EnabledAtHost(h, 11));
  EXPECT_FALSE(EnabledAtHost(h, 9));
}

// A run disables the settings that shape it and re-enables them at the stop.
TEST_F(PlugInTest, RunningDisablesAndStopReenables) {
  hostlib::Instance& h = Host();
  h.SetInt(ParamMode, ModeRealTime);
  h.StartProcessing();
  for (int32_t id : {2, 3, 8, 10, 21, 12, 13, 19, 17, 16, 15, 18}) {
    EXPECT_FALSE(EnabledAtHost(h, id)) << id;
  }
  EXPECT_FALSE(EnabledAtHost(h, 20));  // already off in the time domain
  EXPECT_TRUE(EnabledAtHost(h, 14));   // the average factor may change during a run
  h.StopProcessing();
  for (int32_t id : {2, 3, 8, 10, 21, 12, 13, 19, 17, 16, 15, 18, 14}) {
    EXPECT_TRUE(EnabledAtHost(h, id)) << id;
  }
}

// GetParameter returns 1 with the value for every table id and 0 for others, the set-only ids
// among them; id 0 hands over the host's current pin format.
TEST_F(PlugInTest, GetParameterKnownAndUnknownIds) {
  hostlib::HostConfig config;
  config.PinFormatBits = PinInt16 | PinFormatValid;
  config.BlockLength = 256;
  hostlib::Instance& h = Make(config);
  for (int32_t id = 0; id < 25; ++id) {
    unsigned char out[sizeof(PinFormat) + 64] = {};
    EXPECT_EQ(1, h.GetParameter(id, out)) << id;
  }
  for (int32_t id : {-1, 25, 50, 51, 52, 53}) {
    int32_t out = 77;
    EXPECT_EQ(0, h.GetParameter(id, &out)) << id;
    EXPECT_EQ(77, out);
  }
  PinFormat f{};
  h.GetParameter(ParamPinType, &f);
  EXPECT_EQ(PinInt16 | PinFormatValid, f.Format);
  EXPECT_EQ(256, f.BlockLength);
}

// SetParameter ignores the read-only id 23 and ids outside the table.
TEST_F(PlugInTest, SetParameterIgnoresReadOnlyAndUnknown) {
  hostlib::Instance& h = Host();
  const auto before = h.SaveState();
  h.ClearLog();
  for (int32_t id : {23, 25, 49, 54, -3}) {
    int32_t one = 1;
    h.SetParameter(id, &one);
  }
  EXPECT_TRUE(h.Changed.empty());
  EXPECT_EQ(0, h.GetInt(ParamSaveDone));
  EXPECT_EQ(before, h.SaveState());
}

// StepParameter works only for a = 2, b = 1 and ids 5, 11, 14, 21, stepping from the current
// value by the id's step, keeping 0 as 0 and snapping tiny results to 0; the setting stays.
TEST_F(PlugInTest, StepParameterCases) {
  hostlib::Instance& h = Host();
  h.SetDouble(ParamAverageFactor, 0.95);
  double v = 1.0;
  EXPECT_EQ(1, h.StepParameter(2, 1, ParamAverageFactor, &v));
  EXPECT_EQ(0.95 + 0.05, v);
  EXPECT_EQ(0.95, h.GetDouble(ParamAverageFactor));

  h.SetDouble(ParamAverageFactor, 0.05);
  v = -1.0;
  EXPECT_EQ(1, h.StepParameter(2, 1, ParamAverageFactor, &v));
  EXPECT_EQ(0.0, v);

  struct Case {
    int32_t A, B, Id;
    double In, Out;
    int32_t Result;
  } cases[] = {
      {2, 1, ParamOutputGain, 3.0, -5.5, 1},     // -6 + 0.5
      {2, 1, ParamOutputGain, -0.1, -6.5, 1},
      {2, 1, ParamOutputGain, 0.0, 0.0, 1},      // 0 stays 0
      {2, 1, ParamSignalLength, 1.0, 2.024, 1},  // 1.024 s + 1
      {2, 1, ParamInitialSilence, -1.0, 0.0, 1},  // 0.5 - 0.5
      {1, 1, ParamOutputGain, 1.0, 1.0, 0},
      {2, 0, ParamOutputGain, 1.0, 1.0, 0},
      {2, 1, ParamIrLength, 1.0, 1.0, 0},
  };
  for (const Case& c : cases) {
    double x = c.In;
    EXPECT_EQ(c.Result, h.StepParameter(c.A, c.B, c.Id, &x)) << c.Id;
    EXPECT_DOUBLE_EQ(c.Out, x) << c.A << " " << c.B << " " << c.Id << " " << c.In;
  }
}

// A folder much longer than its room through id 52 is cut to 260 characters and terminated.
TEST_F(PlugInTest, ExternalFolderIsCutToItsRoom) {
  const std::string folder(10000, 'f');
  Host().SetText(ParamExternalSaveFolder, folder);
  EXPECT_EQ(260u, Peek().Save.Paths.Now().ExternalFolder.size());
  Host().SetText(ParamExternalSaveFolder, "out/%s%n");  // data, not a format
  EXPECT_EQ("out/%s%n", Peek().Save.Paths.Now().ExternalFolder);
  Host().SetInt(ParamExternalSaveMode, 4);
  EXPECT_EQ(4, Peek().Save.ExternalSaveMode.Load());
}
