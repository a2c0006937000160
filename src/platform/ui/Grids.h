#pragma once
// The string grid: text cells in columns, whole-row selection, custom header and cell painting.

#include <optional>
#include <vector>

#include "platform/ui/Forms.h"

class QPainter;

namespace plat::testing {
// A text as a grid drew it: the characters drawn, whether they were cut to the cell (shortened
// with "…" or clipped at its edge), and the font size on screen, in pixels.
struct ShownText {
    String text;
    bool cut = false;
    float pixelSize = 0;
};
}  // namespace plat::testing

struct TRectF {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
};

// Room inside a rectangle, side by side, in design units.
struct TBounds {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The sides of a rectangle that DrawRectSides draws.
namespace TSide {
constexpr unsigned Top = 1, Left = 2, Bottom = 4, Right = 8;
}
using TSides = unsigned;

// What a paint handler draws with. Rectangles, font sizes and stroke widths are in design units:
// the canvas scales them as the grid's scaling layout scales the grid. Within one paint of a grid
// every cell's fills are drawn before any text or border, so a fill that reaches beyond its cell
// never covers the text or the lines of the cell next to it.
class TCanvas {
public:
    enum class Layer { Fills, TextsAndLines, All };
    // textInset: design units kept free inside the rectangle of every text (a cell's padding).
    TCanvas(QPainter* painter, Layer layer, TBounds textInset = {})
        : painter_(painter), layer_(layer), textInset_(textInset)
    {
    }
    float FontSize = 12;
    bool FontBold = false;
    uint32_t FillColor = TAlphaColors::Black;
    uint32_t StrokeColor = TAlphaColors::Black;
    float StrokeThickness = 1;
    void FillRect(const TRectF& rect, float opacity);
    void FillText(const TRectF& rect, const String& text, bool wordWrap, float opacity, TTextAlign horizontal,
                  TTextAlign vertical);
    // Draws the chosen sides of the rectangle with the stroke, inside its edges, square corners.
    void DrawRectSides(const TRectF& rect, float opacity, TSides sides);
    bool DrewText() const { return drewText_; }
    // The last text drawn, as drawn.
    const plat::testing::ShownText& Shown() const { return shown_; }

private:
    QPainter* painter_;
    Layer layer_;
    bool drewText_ = false;
    TBounds textInset_;
    plat::testing::ShownText shown_;
};

class TStringColumn : public TComponent {
public:
    String Header;
    float Width = 64;
    bool Visible = true;
    TTextAlign HorzAlign = TTextAlign::Leading;
    int Index = 0;
    // Room between the cell's edges and the text a paint handler draws in it. None given: the
    // grid's own room, that of its plain cell texts (the style's focus margin at the sides).
    std::optional<TBounds> Padding;
};

// What a grid shows and how it takes the mouse.
namespace TGridOption {
constexpr unsigned Header = 1, ColLines = 2, RowLines = 4, RowSelect = 8;
}
using TGridOptions = unsigned;

class TStringGrid : public TControl {
public:
    explicit TStringGrid(TControl* parent);
    ~TStringGrid() override;

    TStringColumn* AddColumn(const String& name, const String& header, float width, bool visible,
                             TTextAlign align = TTextAlign::Leading);
    // Adds a column made by the caller; the grid owns it from now on.
    TStringColumn* AddObject(TStringColumn* column);
    // Removes and deletes every column.
    void ClearColumns();
    // Applies column widths changed after the columns were added; a width of 0 takes no room.
    void UpdateColumns();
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
    void HideScrollBars() { SetShowScrollBars(false); }
    // Without scroll bars the grid is sized to its rows: every row edge lies where its design
    // position puts it, so the rows fill the grid's height exactly.
    void SetShowScrollBars(bool show);
    bool ShowScrollBars() const { return showScrollBars_; }
    // The width of the vertical scroll bar, in design units.
    float ScrollBarWidth() const;
    void SetRowHeight(float height);
    void SetOptions(TGridOptions options);
    // The first rows stay in view while the others scroll under them (a table that carries its
    // header in its own rows).
    void SetFrozenRows(int rows);
    int FrozenRows() const { return frozenRows_; }
    // The first row the grid shows below its frozen rows, and the last row it shows whole.
    int TopRow() const;
    int LastRowShown() const;
    // Scrolls the rows below the frozen ones as the arrow, page, Home and End keys do, without
    // touching any selection (a table that has none).
    void scroll(uint16_t key);

    // Whether the Up, Down, Page Up, Page Down, Home and End keys that the key handler leaves
    // unconsumed move the selection (a report list); the sales window takes them as commands.
    bool KeyboardNavigation = false;

    std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)> OnSelectCell;
    TNotifyEvent OnSelChanged;
    std::function<void(TObject* Sender, TCanvas& Canvas, TStringColumn* Column, const TRectF& Bounds)>
        OnDrawColumnHeader;
    std::function<void(TObject* Sender, TCanvas& Canvas, TStringColumn* Column, const TRectF& Bounds, int Row,
                       const String& Value)>
        OnDrawColumnCell;
    std::function<void(TStringColumn* Column, int Row)> OnCellDblClick;

    void relayout() override;

    // Moves the selection as the arrow, page, Home and End keys do, within the rows.
    void navigate(uint16_t key);

    // Internal, for the Qt side.
    void selectionChangedByView(int row, bool byUser);
    bool settingSelection() const { return settingSelection_; }

private:
    void applyRowHeights();
    std::vector<TStringColumn*> columns_;
    int columnIndex_ = -1;
    float rowHeight_ = 30;
    bool showScrollBars_ = true;
    int frozenRows_ = 0;
    bool settingSelection_ = false;
    int lastSelected_ = -1;
};
