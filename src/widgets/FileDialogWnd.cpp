// The interactive file dialog: layout, the folder's entries, the user's actions, the modal run
// and the provider.
#include "widgets/FileDialogWnd.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "widgets/Notifications.h"

namespace widgets {

using namespace plat;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDialogClass = "ZR_FILEDIALOG_Quellin";
constexpr const char* kRelayClass = "ZR_FILEDIALOGRELAY_Quellin";
// Carries the address of the waiting session in wParam; kEndRelay carries nothing and only asks
// the relay window to destroy itself.
constexpr uint32_t kRunDialog = MsgApp + 0x300;
constexpr uint32_t kEndRelay = MsgApp + 0x301;
constexpr Argb kFace = MakeArgb(255, 240, 240, 240), kInk = MakeArgb(255, 0, 0, 0);
constexpr Argb kWhite = MakeArgb(255, 255, 255, 255);
constexpr int kWidth = 440;
constexpr int kPanelTop = 262;
enum : int { IdName = 1152, IdOk = 1, IdCancel = 2, IdYes = 6, IdNo = 7 };

// Matches the whole name, ignoring case. A '*' tries the rest of the pattern against each
// remaining tail of the name, the empty one included: "*.f64" against "a.f64" fails at "a.f64" and
// succeeds at ".f64". A '?' takes exactly one character.
bool GlobMatch(const char* p, const char* s) {
  for (; *p; ++p, ++s) {
    if (*p == '*') {
      for (const char* t = s;; ++t) {
        if (GlobMatch(p + 1, t)) return true;
        if (!*t) return false;
      }
    }
    if (!*s) return false;
    // The casts matter because tolower is undefined for negative values, which plain char can hold
    // for bytes above 127.
    if (*p != '?' && std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*s)))
      return false;
  }
  return *s == 0;
}

// Dialog units of the panel's template to pixels (the dialog font's base units, 6 by 13).
int DluX(int x) { return x * 6 / 4; }
// Both conversions cut off the fraction: 10 units give 15 pixels across and 130 / 8 = 16 down.
int DluY(int y) { return y * 13 / 8; }

// The width a check box of the system's controls needs for its text: the box, its gap and the
// text in the dialog's font, with a little room.
int CheckBoxWidthFor(const std::string& text) {
  // The small surface exists only to have a canvas to measure on. A text 80.2 pixels wide is
  // rounded up to 81 and needs 81 + 25 = 106 in all.
  Surface scratch(4, 4);
  Canvas c(scratch);
  return 13 + 6 + static_cast<int>(std::ceil(c.MeasureString(text.c_str(), Font::Points("Arial", 9)).width)) + 6;
}

// Paths are built by joining CurrentFolder and a name directly, so the folder has to end in a
// slash. An empty folder becomes the root "/".
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

bool MatchesDialogPattern(const std::string& name, const std::string& pattern) {
  size_t start = 0;
  // The bound includes the size so that the last piece is still read; after it start is size + 1
  // and the loop ends. Empty pieces match nothing, and so does an empty pattern.
  while (start <= pattern.size()) {
    size_t end = pattern.find(';', start);
    if (end == std::string::npos) end = pattern.size();
    std::string one = pattern.substr(start, end - start);
    // For a piece of blanks only the search gives npos, and the erase then empties the piece.
    one.erase(0, one.find_first_not_of(' '));
    if (one == "*.*") one = "*";  // every name, with or without an extension
    if (!one.empty() && GlobMatch(one.c_str(), name.c_str())) return true;
    start = end + 1;
  }
  return false;
}

// ---- The list of entries ----

DialogEntryList::DialogEntryList(FileDialogWnd& dialog, Wnd parent, const Rect& r)
    : GridWindow(parent, r.left, r.top, r.right, r.bottom, 0, 1, 0xFFFFFF, 0x000000, 0xFFFFFF, 0xFFFFFF),
      Dialog(dialog) {
  SetColumnWidth(0, r.Width() - 2, false);
  SetGridFont(14, "Arial", false);
}

void DialogEntryList::Select(int row) {
  // Row -1 is allowed and means no selection; any other row outside the list leaves the selection
  // as it was.
  if (row < -1 || row >= RowCount()) return;
  Current = row;
  // Keep the row in view.
  const int top = row * FileDialogWnd::kRowHeight, height = Window ? GetClientRect(Window).Height() : 0;
  if (row >= 0 && top < ScrollY) ScrollY = top;
  // Scrolls just far enough to show the row's bottom edge. With a client height of 160 and no
  // scrolling, row 12 covers 192 to 208, so ScrollY becomes 208 - 160 = 48.
  if (row >= 0 && top + FileDialogWnd::kRowHeight > ScrollY + height)
    ScrollY = top + FileDialogWnd::kRowHeight - height;
  SelectRow(row, false, true, true);
}

// The division relies on Fill giving each row the height kRowHeight: y 20 with ScrollY 48 is 68 /
// 16, row 4. A click below the last row changes nothing.
void DialogEntryList::OnRowClick(int, int y) {
  const int row = (y + ScrollY) / FileDialogWnd::kRowHeight;
  if (y < 0 || row >= RowCount()) return;
  Select(row);
  Dialog.EntryClicked(row);
}

void DialogEntryList::OnLButtonDblClk(int x, int y) {
  OnRowClick(x, y);
  // The click may have scrolled a partly hidden row into view, yet the same y still falls on it.
  // With a height of 164, y 162 hits row 10; ScrollY goes from 0 to 12, and 174 / 16 is again 10.
  const int row = (y + ScrollY) / FileDialogWnd::kRowHeight;
  if (y >= 0 && row < RowCount()) Dialog.Activate(row);
}

void DialogEntryList::OnKeyDown(intptr_t vk, intptr_t) {
  const int n = RowCount();
  switch (vk) {
    case KeyUp:
      // With nothing selected both arrows go to the first row: Up turns -1 into 0, and Down takes
      // -1 + 1. At either end the selection stays put, and an empty list skips the move.
      if (n) Select(Current <= 0 ? 0 : Current - 1);
      if (Current >= 0) Dialog.EntryClicked(Current);
      break;
    case KeyDown:
      if (n) Select(Current + 1 >= n ? n - 1 : Current + 1);
      if (Current >= 0) Dialog.EntryClicked(Current);
      break;
    case KeyReturn:
      if (Current >= 0) Dialog.Activate(Current);
      else Dialog.ConfirmTyped();
      break;
    case KeyEscape: Dialog.CancelDialog(); break;
    default: break;
  }
}

// ---- The dialog ----

FileDialogWnd::FileDialogWnd(FileDialogSession& session, Wnd owner) : Dialog(session), Owner(owner) {
  const FileDialogRequest& r = session.Request();
  std::error_code ec;
  // Without an initial folder the process's current directory is used. If that can't be read, the
  // path is empty and WithSlash turns it into the root.
  CurrentFolder = WithSlash(!r.InitialFolder.empty() ? r.InitialFolder : fs::current_path(ec).string());
  // Leaving early here, or when the window can't be made, keeps Window null; RunHere sees that and
  // cancels the session instead of running a loop.
  if (!ClassHold.Acquire(kDialogClass, &FileDialogWnd::WindowProc)) return;
  const int panelHeight = r.Panel.TemplateId ? DluY(r.Panel.Height) : 0;
  // The client area grows with the panel: a template height of 40 units is 65 pixels, giving 262 +
  // 65 + 8 = 335.
  const Rect client{0, 0, kWidth, kPanelTop + panelHeight + 8};
  const uint32_t style = StylePopup | StyleCaption | StyleSysMenu;
  const Rect outer = AdjustWindowRect(client, style);
  int x = 80, y = 60;
  if (owner) {
    // Centred over the owner where it shows (an embedded owner sits inside another program's
    // window).
    const Rect o = GetWindowRect(owner);
    const Point shift = DisplayOffset(owner);
    // The lower bound of 0 matters when the owner is narrower than the dialog or near the edge: an
    // owner at 10, 200 wide, with a dialog 440 wide would give 10 - 120 = -110.
    x = std::max(0, o.left + shift.x + (o.Width() - outer.Width()) / 2);
    y = std::max(0, o.top + shift.y + (o.Height() - outer.Height()) / 2);
  }
  // Passes this as the creation parameter. Window itself is set by the MsgCreate case of Dispatch,
  // and Build depends on it as the parent of its controls.
  const Wnd w = CreateWindow(0, kDialogClass, r.Title.c_str(), style, x, y, outer.Width(), outer.Height(),
                             owner, 0, reinterpret_cast<intptr_t>(this));
  if (!w) return;
  // Build comes first because Fill writes into the list and folder line it makes, and SyncPanel
  // walks the panel controls it collects. The window is shown only when all are filled in.
  Build();
  Fill();
  SyncPanel();
  ShowWindow(w, true);
  SetFocus(Name);
}

// The child widgets go while their parent window still exists, and the remaining subclassed
// controls get their own procedures back before the window is destroyed. Controls that are already
// gone are skipped.
FileDialogWnd::~FileDialogWnd() {
  Question.reset();
  Types.reset();
  List.reset();
  FolderLine.reset();
  Captions.clear();
  for (const Wnd w : KeyReporters)
    if (IsWindow(w)) RestoreKeyReports(w);
  DestroyWidgetWindow(Window);
}

intptr_t FileDialogWnd::WindowProc(Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  return RouteToWidget<FileDialogWnd>(wnd, msg, wParam, lParam);
}

intptr_t FileDialogWnd::Dispatch(Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case MsgCreate:
      Window = wnd;
      SetUserData(wnd, reinterpret_cast<intptr_t>(this));
      return 0;
    case MsgPaint:
      return HandlePaint(wnd, [wnd](Canvas& c, const PaintInfo&) { c.FillRect(GetClientRect(wnd), kFace); });
    case MsgCommand: {
      const Wnd from = FromValue(lParam);
      const int code = HiWord(wParam);
      if (code == EditCommandKeyPressed) {
        // While the dialog asks about replacing a file: Enter answers the focused button, Escape
        // and N say no, Y says yes.
        if (Asking()) {
          const int key = LoWord(wParam);
          if (key == KeyReturn) AnswerReplace(GetFocus() == Yes);
          else if (key == KeyEscape || key == 'N') AnswerReplace(false);
          else if (key == 'Y') AnswerReplace(true);
          // Every key report ends here while the question is up, so an Enter meant for Yes or No
          // can't also confirm the typed name below.
          return 0;
        }
        // Enter and Escape act for the whole dialog, whichever of its controls has the focus;
        // Enter on a focused Cancel is Cancel.
        if (LoWord(wParam) == KeyReturn) {
          if (GetFocus() == Cancel) CancelDialog();
          else ConfirmTyped();
        } else if (LoWord(wParam) == KeyEscape) {
          CancelDialog();
        }
        return 0;
      }
      if (code != ButtonClicked) return 0;
      // While the question is up, clicks on anything but its two buttons are dropped.
      if (Asking()) {
        if (from == Yes || from == No) AnswerReplace(from == Yes);
        return 0;
      }
      if (from == Ok) {
        ConfirmTyped();
      } else if (from == Cancel) {
        CancelDialog();
      } else {
        // The click goes to the session first, then the whole panel is copied back, so a change
        // the session makes to other controls shows as well. SyncPanel doesn't alter
        // PanelControls, which keeps this loop valid.
        for (const auto& [id, control] : PanelControls)
          if (control == from) {
            Dialog.Click(id);
            SyncPanel();
          }
      }
      return 0;
    }
    case NotifyItemChosen:
      if (Types && NotificationSender(lParam) == Types->GetWnd()) {
        TypeChosen(NotifiedIndex(wParam));
        // The type list that had the focus closes: the name field takes it, so that Enter and
        // Escape keep working.
        SetFocus(Name);
      }
      return 0;
    case MsgKeyDown:
      // Reached when the dialog window itself has the focus; keys pressed in its controls arrive
      // as key reports through MsgCommand instead.
      if (wParam == KeyEscape) CancelDialog();
      if (wParam == KeyReturn) ConfirmTyped();
      return 0;
    // Closing doesn't destroy the window here. It sets Done, which the modal loop watches, and the
    // window goes in the destructor.
    case MsgClose: CancelDialog(); return 0;
    case MsgDestroy: return HandleDestroy(wnd, Window, wParam, lParam);
    default: return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

void FileDialogWnd::Build() {
  const FileDialogRequest& r = Dialog.Request();
  auto caption = [this](int x, int y, int w, const char* text) {
    Captions.push_back(std::make_unique<TextLineWndGDIP>(Window, 0, 2, x, y, x + w, y + 18, 0, kFace, text, 0, kInk));
    Captions.back()->SetFont("Arial", 9);
  };
  caption(8, 8, 70, "Look in:");
  FolderLine = std::make_unique<TextLineWndGDIP>(Window, 3, 2, 80, 8, kWidth - 8, 26, 0, kWhite, "", 0, kInk,
                                                 StyleBorder);
  FolderLine->SetFont("Arial", 9);
  List = std::make_unique<DialogEntryList>(*this, Window, Rect{8, 32, kWidth - 8, 196});
  caption(8, 206, 90, "File name:");
  Name = CreateWindow(0, EditClass, r.InitialName.c_str(), StyleChild | StyleVisible | StyleBorder | EditAutoHScroll,
                      100, 204, 230, 22, Window, IdName, 0);
  KeyReports(Name);
  Ok = CreateWindow(0, ButtonClass, r.Kind == FileDialogKind::Open ? "Open" : "Save", StyleChild | StyleVisible,
                    344, 203, kWidth - 8 - 344, 24, Window, IdOk, 0);
  KeyReports(Ok);
  caption(8, 236, 90, "Files of type:");
  const int count = static_cast<int>(r.Types.size());
  // The list is made with room for at least one item, even when the request names no types.
  Types = std::make_unique<ZRComboBox>(Window, 100, 234, 330, 252, std::max(count, 1), 0, kWhite, kInk);
  for (int i = 0; i < count; ++i) Types->SetItem(i, i + 1, r.Types[i].Label.c_str());
  // The session counts types from 1 and the list from 0, so type 1 selects item 0. TypeChosen
  // converts the other way.
  Types->Select(Dialog.TypeIndex() - 1);
  Cancel = CreateWindow(0, ButtonClass, "Cancel", StyleChild | StyleVisible, 344, 231, kWidth - 8 - 344, 24,
                        Window, IdCancel, 0);
  KeyReports(Cancel);
  // The panel of the request's template, below the standard controls.
  for (const FileDialogControl& c : Dialog.Panel().Controls) {
    // Controls of these two class names become check boxes; a control of any other class is made
    // as an edit control.
    const bool box = c.ClassName == "BUTTON" || c.ClassName == "Button";
    // A control at template x 4 starts at 8 + 6 = 14, which limits a check box there to 440 - 4 -
    // 14 = 422 pixels.
    const int x = 8 + DluX(c.X);
    // A check box is as wide as its text needs, within the dialog, so that the text reads whole.
    const int width = box ? std::min(std::max(DluX(c.Width), CheckBoxWidthFor(c.Text)), kWidth - 4 - x) : DluX(c.Width);
    // Made without StyleVisible: SyncPanel shows or hides each control by the state the session
    // holds for it.
    const Wnd w = CreateWindow(0, box ? ButtonClass : EditClass, c.Text.c_str(),
                               StyleChild | (box ? static_cast<uint32_t>(ButtonAutoCheckBox) : 0u), x, kPanelTop + DluY(c.Y),
                               width, DluY(c.Height), Window, c.Id, 0);
    if (!w) continue;
    PanelControls.push_back({c.Id, w});
    KeyReports(w);
  }
}

// Subclassing and remembering go together: the destructor restores exactly the controls listed in
// KeyReporters. A control destroyed earlier has to be taken off the list, as AnswerReplace does.
void FileDialogWnd::KeyReports(Wnd control) {
  if (!control) return;
  SubclassKeyReports(control);
  KeyReporters.push_back(control);
}

Wnd FileDialogWnd::PanelControl(int id) const {
  for (const auto& [cid, w] : PanelControls)
    if (cid == id) return w;
  return nullptr;
}

// Copies in one direction, from the session to the screen. The check mark set here overrides what
// an automatic check box did to itself on a click. Controls the session's panel doesn't know are
// left alone.
void FileDialogWnd::SyncPanel() {
  for (const auto& [id, w] : PanelControls) {
    const FileDialogControl* c = Dialog.Panel().Find(id);
    if (!c) continue;
    SendMessage(w, MsgButtonSetCheck, c->Checked ? 1 : 0, 0);
    EnableWindow(w, c->Enabled);
    ShowWindow(w, c->Visible);
  }
}

void FileDialogWnd::Fill() {
  const FileDialogRequest& r = Dialog.Request();
  const int type = Dialog.TypeIndex();
  // TypeIndex counts from 1, so type 2 reads r.Types[1]. An index outside the list falls back to
  // "*", which shows every file.
  const std::string pattern =
      type >= 1 && type <= static_cast<int>(r.Types.size()) ? r.Types[type - 1].Pattern : std::string("*");
  std::vector<Entry> folders, files;
  std::error_code ec;
  // The error-code forms keep a folder that can't be read from throwing; the listing then simply
  // ends with what was found so far.
  for (fs::directory_iterator it(CurrentFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Names starting with a dot are left out, files and folders alike.
    if (name.empty() || name[0] == '.') continue;
    std::error_code typeError;
    // The pattern applies only to files, so folders stay reachable under any type. A link to a
    // folder counts as a folder, and an entry whose type can't be read is treated as a file.
    if (it->is_directory(typeError)) folders.push_back({name, true});
    else if (MatchesDialogPattern(name, pattern)) files.push_back({name, false});
  }
  // Compares bytes, so upper case sorts before lower case: "Zoo" comes before "abc".
  auto byName = [](const Entry& a, const Entry& b) { return a.Name < b.Name; };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  Shown.clear();
  // The root has no parent, so it gets no entry to go up.
  if (CurrentFolder != "/") Shown.push_back({"..", true});
  Shown.insert(Shown.end(), folders.begin(), folders.end());
  Shown.insert(Shown.end(), files.begin(), files.end());
  if (FolderLine) FolderLine->SetText(true, "%s", CurrentFolder.c_str());
  if (!List) return;
  List->SetRowCount(0, false);
  List->SetRowCount(static_cast<int>(Shown.size()), false);
  // List row i is Shown[i]; EntryClicked and Activate depend on that match. The slash after a
  // folder's name is only in the cell text, so Shown keeps names that can be joined to
  // CurrentFolder as they are.
  for (int i = 0; i < static_cast<int>(Shown.size()); ++i) {
    List->SetRowHeight(i, kRowHeight, false);
    const std::string text = Shown[i].Folder && Shown[i].Name != ".." ? Shown[i].Name + "/" : Shown[i].Name;
    List->SetCellText(i, 0, text.c_str(), false);
  }
  // The old scroll position and selection belong to the previous entries. Select(-1) leaves
  // ScrollY alone, so the list stays at its top.
  List->ScrollToTop();
  List->Select(-1);
}

void FileDialogWnd::OpenFolder(const std::string& folder) {
  std::error_code ec;
  // Resolves "..", so going up from "/a/b/" opens "/a/b/.." as "/a/". On an error, or if the path
  // is no folder, the current folder and its listing stay.
  fs::path p = fs::weakly_canonical(fs::path(folder), ec);
  if (ec || !fs::is_directory(p, ec)) return;
  CurrentFolder = WithSlash(p.string());
  Fill();
}

void FileDialogWnd::EntryClicked(int row) {
  if (row < 0 || row >= static_cast<int>(Shown.size()) || Shown[row].Folder) return;
  SetWindowText(Name, Shown[row].Name.c_str());
  // Keeps the full path, not just the name. If "x.f64" is clicked in one folder and then confirmed
  // in another, the paths differ and the name counts as typed.
  Picked = CurrentFolder + Shown[row].Name;
}

void FileDialogWnd::Activate(int row) {
  if (row < 0 || row >= static_cast<int>(Shown.size())) return;
  if (Shown[row].Folder) {
    OpenFolder(CurrentFolder + Shown[row].Name);
    return;
  }
  // Activating a file in the list counts as picking it, so a save dialog replaces it without
  // asking.
  Confirm(CurrentFolder + Shown[row].Name, true);
}

void FileDialogWnd::ConfirmTyped() {
  char typed[1024] = "";
  GetWindowText(Name, typed, sizeof typed);
  std::string name = typed;
  name.erase(0, name.find_first_not_of(' '));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // With an empty name field the selected row is activated instead, which can open a folder;
  // without a selection nothing happens.
  if (name.empty()) {
    if (List && List->Selected() >= 0) Activate(List->Selected());
    return;
  }
  // A name starting with a slash is taken as a full path; anything else is joined to the current
  // folder.
  const std::string path = name[0] == '/' ? name : CurrentFolder + name;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    OpenFolder(path);
    // Clears the folder's name so that the next Enter doesn't try to open it again inside the new
    // folder.
    SetWindowText(Name, "");
    return;
  }
  Confirm(path, path == Picked);
}

void FileDialogWnd::Confirm(const std::string& path, bool picked) {
  // An ended dialog, or one waiting for the answer about replacing, takes no further confirmation.
  if (Done || Asking()) return;
  std::error_code ec;
  if (Dialog.Request().Kind == FileDialogKind::Save && !picked && fs::exists(path, ec)) {
    AskReplace(path);
    return;
  }
  // The session may turn the path down; Done then stays false and the dialog remains open for
  // another try.
  if (Dialog.Confirm(path)) Done = true;
}

void FileDialogWnd::AskReplace(const std::string& path) {
  Replacing = path;
  const std::string name = fs::path(path).filename().string();
  // Over the middle of the dialog, in front of the list; the rest of the dialog waits.
  const int left = 40, top = 90, right = kWidth - 40;
  // From here on Asking() is true, and that is what switches Dispatch to the question's rules for
  // keys and clicks.
  Question = std::make_unique<TextLineWndGDIP>(Window, 12, 12, left, top, right, top + 76, 0, kFace, "", 0, kInk,
                                               StyleBorder);
  Question->SetFont("Arial", 9);
  Question->SetText(true, "%s already exists. Replace it?", name.c_str());
  // The box is 400 - 40 = 360 wide; without the margin of 12 on either side the text gets 336.
  Question->SetFitWidth(right - left - 24, true);
  // Yes covers 220 to 300 and No 308 to 388, which leaves 12 pixels to the right edge of the
  // question.
  Yes = CreateWindow(0, ButtonClass, "Yes", StyleChild | StyleVisible, right - 180, top + 42, 80, 24, Window, IdYes, 0);
  No = CreateWindow(0, ButtonClass, "No", StyleChild | StyleVisible, right - 92, top + 42, 80, 24, Window, IdNo, 0);
  KeyReports(Yes);
  KeyReports(No);
  for (const Wnd w : {Name, Ok, Cancel}) EnableWindow(w, false);
  if (Types) Types->SetEnabled(false);
  if (List) EnableWindow(List->GetWnd(), false);
  SetFocus(No);  // Enter keeps the file
}

void FileDialogWnd::AnswerReplace(bool replace) {
  if (!Asking()) return;
  // Goes through pointers to the members so that they end up null. Each button leaves KeyReporters
  // and gets its procedure back before it is destroyed, so the destructor never meets its handle.
  for (Wnd* button : {&Yes, &No}) {
    KeyReporters.erase(std::remove(KeyReporters.begin(), KeyReporters.end(), *button), KeyReporters.end());
    RestoreKeyReports(*button);
    DestroyWindow(*button);
    *button = nullptr;
  }
  Question.reset();
  // The controls are enabled again before the focus moves to the name field, as a disabled window
  // can't take input.
  for (const Wnd w : {Name, Ok, Cancel}) EnableWindow(w, true);
  if (Types) Types->SetEnabled(true);
  if (List) EnableWindow(List->GetWnd(), true);
  const std::string path = std::move(Replacing);
  Replacing.clear();
  if (replace) {
    // Goes straight to the session: the member Confirm would find the file still there and ask
    // again.
    if (Dialog.Confirm(path)) Done = true;
    return;
  }
  SetFocus(Name);
}

void FileDialogWnd::CancelDialog() {
  // The first outcome stands: cancelling after a confirmation, or a second time, has no effect.
  if (Done) return;
  Dialog.Cancel();
  Done = true;
}

void FileDialogWnd::TypeChosen(int index0) {
  // If the session refuses the type, listing and panel stay. Otherwise the entries are filtered
  // anew and the panel is copied again from the session.
  if (!Dialog.SelectType(index0 + 1)) return;
  Fill();
  SyncPanel();
}

// ---- The provider ----

InteractiveFileDialogs::InteractiveFileDialogs() {
  // The class is registered once and then shared by later providers, which find it already there.
  if (!IsClassRegistered(kRelayClass)) {
    ClassInfo info;
    info.name = kRelayClass;
    info.proc = &InteractiveFileDialogs::RelayProc;
    RegisterWindowClass(info);
  }
  Relay = CreateWindow(0, kRelayClass, "", StylePopup, 0, 0, 1, 1, nullptr, 0, 0);
  if (Relay) SetUserData(Relay, reinterpret_cast<intptr_t>(this));
}

InteractiveFileDialogs::~InteractiveFileDialogs() {
  if (!Relay) return;
  if (!OnWindowThread()) {
    // The last holder can be a thread that asked for a dialog (the save thread, returning from
    // one after the window that installed the provider closed): the relay goes on the window
    // thread, where windows are made and destroyed.
    PostMessage(Relay, kEndRelay, 0, 0);
    return;
  }
  if (IsWindow(Relay)) {
    // Cut off from the provider first, so messages that arrive during the destruction find no
    // object to call.
    SetUserData(Relay, 0);
    DestroyWindow(Relay);
  }
}

intptr_t InteractiveFileDialogs::RelayProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  // Handled before the user data is read, because that still holds the address of a provider that
  // no longer exists.
  if (msg == kEndRelay) {  // its provider is gone
    DestroyWindow(w);
    return 0;
  }
  auto* self = reinterpret_cast<InteractiveFileDialogs*>(GetUserData(w));
  if (self && msg == kRunDialog && wParam) {
    self->RunHere(*reinterpret_cast<FileDialogSession*>(wParam));
    return 1;
  }
  return DefWindowProc(w, msg, wParam, lParam);
}

// SendMessage returns only after RelayProc has run the dialog, so the session, passed by address,
// outlives its use on the window thread.
void InteractiveFileDialogs::Run(FileDialogSession& session) {
  if (OnWindowThread()) {
    RunHere(session);
  } else if (Relay) {
    // Runs on the window thread; this thread waits for the answer.
    SendMessage(Relay, kRunDialog, reinterpret_cast<intptr_t>(&session), 0);
  }
}

void InteractiveFileDialogs::RunHere(FileDialogSession& session) {
  const Wnd owner = session.Request().Owner ? GetTopLevel(FromValue(session.Request().Owner)) : nullptr;
  // Drops windows that no longer exist, so the list doesn't grow with each closed owner.
  Refused.erase(std::remove_if(Refused.begin(), Refused.end(), [](Wnd w) { return !IsWindow(w); }), Refused.end());
  if (owner && std::find(Refused.begin(), Refused.end(), owner) != Refused.end()) {
    session.Cancel();
    return;
  }
  // The inner block destroys the dialog before Unhold runs, so its window is gone by the time the
  // owner is enabled and focused again.
  Hold(owner);
  {
    FileDialogWnd dialog(session, owner);
    if (dialog.GetWnd()) {
      // Open holds plain pointers, so the dialog is listed only while it exists; CloseDialogs and
      // HasDialogs look it up here.
      Open.push_back(&dialog);
      if (OnShown) OnShown(dialog);
      if (!dialog.Ended()) RunModalLoop(dialog.DoneFlag());
      Open.erase(std::remove(Open.begin(), Open.end(), &dialog), Open.end());
    }
    // Covers a window that could not be made and a loop that ended without an answer: either way
    // the session ends as cancelled.
    if (!dialog.Ended()) session.Cancel();
  }
  Unhold(owner);
}

void InteractiveFileDialogs::Hold(Wnd owner) {
  if (!owner || !IsWindow(owner)) return;
  for (OwnerHold& h : Holds)
    if (h.Owner == owner) {
      ++h.Dialogs;
      return;
    }
  // EnableWindow returns whether the window was disabled before, which is what WasDisabled keeps.
  // Later dialogs of the same owner only raise the count, as by then the owner is disabled by the
  // first.
  Holds.push_back({owner, 1, EnableWindow(owner, false)});
}

void InteractiveFileDialogs::Unhold(Wnd owner) {
  auto it = std::find_if(Holds.begin(), Holds.end(), [owner](const OwnerHold& h) { return h.Owner == owner; });
  // An owner that was never held, null included, stops here. With two dialogs open the first to
  // end lowers the count from 2 to 1 and leaves the owner disabled; the second goes on and enables
  // it.
  if (it == Holds.end() || --it->Dialogs > 0) return;
  const bool wasDisabled = it->WasDisabled;
  Holds.erase(it);
  if (IsWindow(owner) && !wasDisabled) {
    EnableWindow(owner, true);
    SetFocus(owner);
  }
}

void InteractiveFileDialogs::CloseDialogs(Wnd owner) {
  const Wnd top = owner ? GetTopLevel(owner) : nullptr;
  // Recorded before the open dialogs are cancelled, so RunHere turns down a new request for this
  // owner from now on. A null owner records nothing.
  if (top && std::find(Refused.begin(), Refused.end(), top) == Refused.end()) Refused.push_back(top);
  // CancelDialog only marks the dialog as ended and doesn't touch Open, so the loop stays valid;
  // RunHere takes each dialog off the list once its modal loop returns.
  for (FileDialogWnd* d : Open)
    if (!top || d->OwnerWindow() == top) d->CancelDialog();
}

bool InteractiveFileDialogs::HasDialogs(Wnd owner) const {
  const Wnd top = owner ? GetTopLevel(owner) : nullptr;
  return std::any_of(Open.begin(), Open.end(), [top](const FileDialogWnd* d) { return !top || d->OwnerWindow() == top; });
}

std::shared_ptr<InteractiveFileDialogs> InstallInteractiveFileDialogs() {
  auto provider = std::make_shared<InteractiveFileDialogs>();
  SetFileDialogProvider(provider);
  return provider;
}

}  // namespace widgets
