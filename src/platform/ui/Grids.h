#pragma once
// The string grid: text cells in columns, whole-row selection, custom header and cell painting.

#include <vector>

#include "platform/ui/Forms.h"

class QPainter;

struct TRectF {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
};

// What a paint handler draws with.
class TCanvas {
public:
    // textInset: pixels kept free at the left and right of every text, as the grid keeps them for
    // its own cell texts.
    explicit TCanvas(QPainter* painter, float fontScale, float textInset = 0)
        : painter_(painter), fontScale_(fontScale), textInset_(textInset)
    {
    }
    float FontSize = 12;
    uint32_t FillColor = TAlphaColors::Black;
    void FillRect(const TRectF& rect, float opacity);
    void FillText(const TRectF& rect, const String& text, bool wordWrap, float opacity, TTextAlign horizontal,
                  TTextAlign vertical);
    bool DrewText() const { return drewText_; }

private:
    QPainter* painter_;
    bool drewText_ = false;
    float fontScale_;
    float textInset_;
};

class TStringColumn : public TComponent {
public:
    String Header;
    float Width = 64;
    bool Visible = true;
    TTextAlign HorzAlign = TTextAlign::Leading;
    int Index = 0;
};

class TStringGrid : public TControl {
public:
    explicit TStringGrid(TControl* parent);
    ~TStringGrid() override;

    TStringColumn* AddColumn(const String& name, const String& header, float width, bool visible,
                             TTextAlign align = TTextAlign::Leading);
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TStringColumn* Columns(int index) const { return columns_.at(index); }

    int RowCount() const;
    void SetRowCount(int rows);
    String Cells(int col, int row) const;
    void SetCells(int col, int row, const String& text);

    // The selected row, -1 for none.
    int Selected() const;
    void SetSelected(int row);
    int ColumnIndex() const { return columnIndex_; }
    void SetColumnIndex(int col) { columnIndex_ = col; }
    void HideScrollBars();
    void SetRowHeight(float height);

    std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)> OnSelectCell;
    TNotifyEvent OnSelChanged;
    std::function<void(TObject* Sender, TCanvas& Canvas, TStringColumn* Column, const TRectF& Bounds)>
        OnDrawColumnHeader;
    std::function<void(TObject* Sender, TCanvas& Canvas, TStringColumn* Column, const TRectF& Bounds, int Row,
                       const String& Value)>
        OnDrawColumnCell;
    std::function<void(TStringColumn* Column, int Row)> OnCellDblClick;

    void relayout() override;

    // Internal, for the Qt side.
    void selectionChangedByView(int row, bool byUser);
    bool settingSelection() const { return settingSelection_; }

private:
    std::vector<TStringColumn*> columns_;
    int columnIndex_ = -1;
    float rowHeight_ = 30;
    bool settingSelection_ = false;
    int lastSelected_ = -1;
};
