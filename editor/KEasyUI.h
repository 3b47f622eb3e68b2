// KEasyUI: the generic parameter editor every effect uses. Clones the set it
// is given and shows one row per user parameter (name, value text, unit and a
// slider) beside the effect's logo. A slider move or a number typed into the
// value-entry dialog goes into the editor's set, marks the editor edited and
// is applied to the attached engine at once.
#pragma once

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
    static constexpr int32_t kMaxRows = 100;
    static constexpr int32_t kSliderIdBase = 3000;
    static constexpr int32_t kValueIdBase = 4000;
    static constexpr int32_t kUnitIdBase = 5000;
    static constexpr int32_t kNameIdBase = 6000;
    static constexpr int32_t kRowHeight = 33;
    static constexpr int32_t kRowsWidth = 349;
    static constexpr int32_t kKnobBitmapId = 141;
    static constexpr int32_t kRowBitmapId = 140;
    static constexpr int32_t kHelpTopic = 5001;   // the effect's help function replaces it
    static constexpr int32_t kRowTextSize = 40;

    // Without a parameter set the editor has no rows. Rows are read from
    // `parameters` itself; the editor edits its clone.
    KEasyUI(const char* name, OpcodesInterface* parameters, int32_t iconId, int32_t logoId,
            HelpRequest help, HMODULE logoModule);
    ~KEasyUI() override;

    LRESULT HandleClientMessage(HWND window, UINT message, WPARAM wParam,
                                LPARAM lParam) override;                            // 3
    void ImportParameters(OpcodesInterface* source) override;                        // 5
    void ExportParameters(OpcodesInterface* target) override;                        // 6
    void CreateControls() override;                                                  // 13
    void DestroyControls() override;                                                 // 14
    void GetContentSize(int32_t* width, int32_t* height) override;                   // 15
    void SetFormat(int32_t rate, int32_t channels, int32_t bits) override;           // 16

    // For the tests and the reference host: what a row shows.
    int32_t RowCount() const { return rowCount; }
    int32_t RowParameter(int32_t row) const { return rowParam[row]; }
    float RowValue(int32_t row) const { return rowValue[row]; }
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

    void BuildRows(OpcodesInterface* set);
    // Commits `row` into the own set first when asked; rewrites every row's texts
    // and, when asked, the slider positions.
    void Refresh(int32_t row, bool commit, bool updateSliders);
    // Refresh from any thread: the texts and sliders are touched on the thread
    // that owns the content window.
    void RefreshFromAnyThread();
    void ValueTextOf(int32_t row, char* text);
    void SliderMoved(int32_t row);
    void EnterValue(int32_t row);
    void ApplyToEngine(int32_t row);
    static void VC_CDECL RefreshCall(void* record);

    OpcodesInterface* ownSet = nullptr;
    int32_t rowCount = 0;
    std::vector<int32_t> rowKind;
    std::vector<int32_t> rowNoEntry;
    std::vector<int32_t> rowParam;
    std::vector<float> rowValue;
    std::vector<float> rowMin;
    std::vector<float> rowMax;
    std::vector<float> rowStep;
    std::vector<std::unique_ptr<char[]>> rowText;   // kind-5 rows only
    std::vector<std::string> rowName;
    std::vector<std::string> rowUnit;
    char nameText[kRowTextSize] = {};
    char valueText[kRowTextSize] = {};
    char unitText[kRowTextSize] = {};
    float displaySampleRate = 44100.0f;
    int32_t displayChannels = 1;
    BitmapSet* sliderBitmaps = nullptr;
    std::vector<WDisplay*> nameDisplays;
    std::vector<WDisplay*> valueDisplays;
    std::vector<WDisplay*> unitDisplays;
    std::vector<WSlider*> sliders;
    WButton* logo = nullptr;
    int32_t logoWidth = 0;
    int32_t logoId = 0;
    HelpRequest helpCallback = nullptr;
    HMODULE logoModule = nullptr;
    std::atomic<bool> controlsBuilt{false};
};
