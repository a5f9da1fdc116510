// The panels added below the standard controls of the file dialogs: 9 (export of the recorded
// inputs), 101 (saving impulse responses) and 118 (sessions, empty). Sizes in dialog units.
#include "resources/Resources.h"

namespace res {

namespace {

// Style words as the dialog resources keep them.
constexpr uint32_t StyleChild = 0x40000000u;
constexpr uint32_t StyleVisible = 0x10000000u;
constexpr uint32_t StyleClipSiblings = 0x04000000u;
constexpr uint32_t StyleTabStop = 0x00010000u;
constexpr uint32_t StyleAutoCheckBox = 0x00000003u;
constexpr uint32_t StyleDialog3dLook = 0x00000004u;
constexpr uint32_t StyleDialogControl = 0x00000400u;

constexpr uint32_t PanelStyle =
    StyleDialog3dLook | StyleDialogControl | StyleChild | StyleVisible | StyleClipSiblings;
constexpr uint32_t CheckBoxStyle = StyleAutoCheckBox | StyleTabStop | StyleChild | StyleVisible;

const DialogControl ExportPanel[] = {
    {"BUTTON", 1002, "Save Channels to different files", 130, 0, 112, 12, CheckBoxStyle},
};

const DialogControl ImpulseResponsePanel[] = {
    {"BUTTON", 1001, "Normalize IR", 130, 0, 84, 13, CheckBoxStyle},
    {"BUTTON", 1002, "Save Session", 130, 12, 84, 13, CheckBoxStyle},
};

}  // namespace

const DialogTemplate kDialogTemplates[] = {
    {9, "", 0, 0, 248, 12, PanelStyle, ExportPanel, 1},
    {101, "", 0, 0, 232, 26, PanelStyle, ImpulseResponsePanel, 2},
    {118, "", 0, 0, 188, 8, PanelStyle, nullptr, 0},
};

const int kDialogTemplateCount = sizeof kDialogTemplates / sizeof kDialogTemplates[0];

}  // namespace res
