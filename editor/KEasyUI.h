// KEasyUI: the generic parameter editor every effect uses. Clones the set it
// is given and shows one row per user parameter (name, value text, unit and a
// slider) beside the effect's logo. A slider move or a number typed into the
// value-entry dialog goes into the editor's set, marks the editor edited and
// is applied to the attached engine at once.
#pragma once

#include "editor/EasyRows.h"
#include "editor/KStandardUI.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BitmapSet;
class WButton;
class WDisplay;
class WSlider;

class KEasyUI : public KStandardUI {
public:
    // Control ids of row r; ids of rows past kMaxRows would run into the next range.
    static constexpr int32_t kMaxRows = easy_rows::kMaxRows;
    static constexpr int32_t kSliderIdBase = 3000;
    static constexpr int32_t kValueIdBase = 4000;
    static constexpr int32_t kUnitIdBase = 5000;
    static constexpr int32_t kNameIdBase = 6000;
    static constexpr int32_t kRowHeight = easy_rows::kRowHeight;
    static constexpr int32_t kRowsWidth = easy_rows::kRowsWidth;
    static constexpr int32_t kKnobBitmapId = 141;
    static constexpr int32_t kRowBitmapId = 140;
    static constexpr int32_t kHelpTopic = 5001;   // the effect's help function replaces it
    static constexpr int32_t kRowTextSize = easy_rows::kRowTextSize;

    // Without a parameter set the editor has no rows. Rows are read from
    // `parameters` itself; the editor edits its clone.
    KEasyUI(const char* name, OpcodesInterface* parameters, int32_t iconId, int32_t logoId,
            HelpRequest help, HMODULE logoModule);
    ~KEasyUI() override;

    LRESULT HandleClientMessage(HWND window, UINT message, WPARAM wParam,
                                LPARAM lParam) override;                     // 3
    void ImportParameters(OpcodesInterface* source) override;                // 5
    void ExportParameters(OpcodesInterface* target) override;                // 6
    void CreateControls() override;                                          // 13
    void DestroyControls() override;                                         // 14
    void GetContentSize(int32_t* width, int32_t* height) override;           // 15
    void SetFormat(int32_t rate, int32_t channels, int32_t bits) override;   // 16

    // For the tests and the reference host: what a row shows.
    int32_t RowCount() const { return static_cast<int32_t>(rows.size()); }
    int32_t RowParameter(int32_t row) const { return rows[static_cast<size_t>(row)].param; }
    float RowValue(int32_t row) const { return rows[static_cast<size_t>(row)].value; }
    WSlider* Slider(int32_t row) const;
    WDisplay* NameDisplay(int32_t row) const;
    WDisplay* ValueDisplay(int32_t row) const;
    WDisplay* UnitDisplay(int32_t row) const;
    WButton* Logo() const { return logo; }
    int32_t LogoWidth() const { return logoWidth; }
    OpcodesInterface* OwnSet() const { return ownSet; }
    float DisplaySampleRate() const { return displaySampleRate; }

private:
    static constexpr int32_t kNoRow = -1;

    // One user parameter the editor shows: what it read from the set, and the
    // controls of its row while the editor is open.
    struct Row : easy_rows::RowInfo {
        std::unique_ptr<char[]> text;   // kind-5 rows only
        std::unique_ptr<WSlider> slider;
        std::unique_ptr<WDisplay> nameDisplay;
        std::unique_ptr<WDisplay> valueDisplay;
        std::unique_ptr<WDisplay> unitDisplay;
    };
    Row* RowAt(int32_t row);
    const Row* RowAt(int32_t row) const;
    // Every row has its controls (CreateControls ran and DestroyControls did not).
    bool RowControlsMade() const;

    void BuildRows(OpcodesInterface* set);
    // Commits `row` into the own set first when asked; rewrites every row's texts
    // and, when asked, the slider positions.
    void Refresh(int32_t row, bool commit, bool updateSliders);
    // Refresh from any thread: the texts and sliders are touched on the thread
    // that owns the content window.
    void RefreshFromAnyThread();
    void ValueTextOf(Row& row, char* text);
    void SliderMoved(int32_t row);
    void EnterValue(int32_t row);
    void ApplyToEngine(const Row& row);
    void TakeWhatTheEngineRuns();
    static void VC_CDECL RefreshCall(void* record);

    OpcodesInterface* ownSet = nullptr;
    std::vector<Row> rows;
    char nameText[kRowTextSize] = {};
    char valueText[kRowTextSize] = {};
    char unitText[kRowTextSize] = {};
    float displaySampleRate = 44100.0f;
    int32_t displayChannels = 1;
    BitmapSet* sliderBitmaps = nullptr;
    WButton* logo = nullptr;
    int32_t logoWidth = 0;
    int32_t logoId = 0;
    HelpRequest helpCallback = nullptr;
    HMODULE logoModule = nullptr;
    std::atomic<bool> controlsBuilt{false};
};
