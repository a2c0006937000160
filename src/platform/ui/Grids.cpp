#include "platform/ui/Grids.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <map>

#include "platform/ui/Testing.h"
#include "platform/ui/Widgets.h"

using namespace plat::detail;

namespace {

int qtFlags(TTextAlign h, TTextAlign v, bool wrap)
{
    int f = 0;
    f |= h == TTextAlign::Center ? Qt::AlignHCenter : h == TTextAlign::Leading ? Qt::AlignLeft : Qt::AlignRight;
    f |= v == TTextAlign::Center ? Qt::AlignVCenter : v == TTextAlign::Leading ? Qt::AlignTop : Qt::AlignBottom;
    if (wrap)
        f |= Qt::TextWordWrap;
    return f;
}

// Cell and header rectangles in the grid's design units, for a painter scaled to them.
TRectF designRect(const QRect& r, float sx, float sy)
{
    return TRectF{r.left() / sx, r.top() / sy, (r.left() + r.width()) / sx, (r.top() + r.height()) / sy};
}

// The room kept between a cell's edges and its plain text, in design units, so that it scales with
// the text: the toolkit's own margin for the text of a view item at scale 1.
float plainTextInset(const QWidget* view)
{
    const QStyle* style = view ? view->style() : QApplication::style();
    return static_cast<float>(style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}

// Draws a cell's or a header's own text for a painter scaled to the grid's design units, so that
// the text scales with the grid as every other text of the window does; pixel fonts rounded to
// the screen would not, and a column narrowed by the scale would cut a text that fits it at
// design size. A text too wide for its room is drawn smaller, down to three fifths of its size,
// before it is cut.
// Texts keep their proportions on a layout stretched more in one direction than in the other (the
// sales window on a wide screen), as the labels do: the painter is set to the vertical scale in
// both directions, and the room given in design units is returned in the units of that painter,
// where it lies on the screen as before.
QRectF uniformlyScaled(QPainter* painter, const QRectF& room)
{
    const QTransform t = painter->transform();
    const QRectF device = t.mapRect(room);
    const qreal s = std::abs(t.m22()) > 0 ? t.m22() : 1;
    painter->setTransform(QTransform(s, 0, 0, s, t.dx(), t.dy()));
    return QRectF((device.left() - t.dx()) / s, (device.top() - t.dy()) / s, device.width() / s, device.height() / s);
}

plat::testing::ShownText drawPlainText(QPainter* painter, const QFont& font, float designSize, const TRectF& room,
                                       TTextAlign align, const QString& text, const QColor& color)
{
    painter->save();
    const QRectF area =
        uniformlyScaled(painter, QRectF(room.Left, room.Top, std::max(0.0f, room.Width()), room.Height()));
    QFont f(font);
    const int size = std::max(1, static_cast<int>(std::lround(designSize)));
    f.setPixelSize(size);
    f.setPixelSize(fittingPixelSize(f, text, static_cast<float>(area.width())));
    QString shown = text;
    const QFontMetricsF metrics(f);
    if (metrics.horizontalAdvance(text) > area.width())
        shown = metrics.elidedText(text, Qt::ElideRight, area.width());
    painter->setFont(f);
    painter->setPen(color);
    painter->drawText(area, qtFlags(align, TTextAlign::Center, false), shown);
    const float onScreen = static_cast<float>(f.pixelSize() * painter->transform().m22());
    painter->restore();
    return {fromQString(shown), shown != text, onScreen};
}

class GridHeader : public QHeaderView {
public:
    GridHeader(TStringGrid* grid) : QHeaderView(Qt::Horizontal), grid_(grid)
    {
        setSectionsClickable(false);
        setMinimumSectionSize(0);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        if (logicalIndex >= grid_->ColumnCount()) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        TStringGrid* g = grid_;
        const float sx = g->childScaleX(), sy = g->childScaleY();
        if (!g->OnDrawColumnHeader) {
            // The toolkit's section without its label, then the label at the grid's scale.
            QStyleOptionHeader option;
            initStyleOption(&option);
            option.rect = rect;
            option.section = logicalIndex;
            option.text.clear();
            // The style's drawing of the section leaves its own clip behind: the label is drawn
            // within the section, on a painter of its own.
            painter->save();
            style()->drawControl(QStyle::CE_Header, &option, painter, this);
            painter->restore();
            painter->save();
            painter->setClipRect(rect);
            painter->scale(sx, sy);
            TRectF room = designRect(rect, sx, sy);
            const float inset = plainTextInset(this);
            room.Left += inset;
            room.Right -= inset;
            drawPlainText(painter, font(), g->FontSize(), room, TTextAlign::Center,
                          toQString(g->Columns(logicalIndex)->Header), palette().color(QPalette::ButtonText));
            painter->restore();
            return;
        }
        painter->save();
        painter->scale(sx, sy);
        TCanvas canvas(painter, TCanvas::Layer::All);
        canvas.FontSize = g->FontSize();
        plat::runGuarded([&] { g->OnDrawColumnHeader(g, canvas, g->Columns(logicalIndex), designRect(rect, sx, sy)); });
        painter->restore();
    }

private:
    TStringGrid* grid_;
};

// Which part of an owner-drawn cell the current pass paints.
enum class PaintPass { Fills, TextsAndLines };

class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(TStringGrid* grid, const PaintPass* pass) : grid_(grid), pass_(pass) { }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        opt.state &= ~QStyle::State_HasFocus;  // no cell cursor inside the selected row
        const bool fills = !grid_->OnDrawColumnCell || *pass_ == PaintPass::Fills;
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        if (fills) {
            // The cell's background and selection, under the handler's fills.
            QStyleOptionViewItem background(opt);
            initStyleOption(&background, index);
            background.text.clear();
            style->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);
        }
        if (!grid_->OnDrawColumnCell) {
            paintPlainText(painter, opt, index);
            return;
        }
        painter->save();
        TStringGrid* g = grid_;
        const float sx = g->childScaleX(), sy = g->childScaleY();
        painter->scale(sx, sy);
        // A handler's text keeps the column's padding from the cell's edges, or else the same
        // distance as the grid's own texts.
        TStringColumn* column = g->Columns(index.column());
        TBounds padding;
        if (column->Padding) {
            padding = *column->Padding;
        } else {
            const int inset = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
            padding.Left = padding.Right = sx > 0 ? static_cast<float>(inset) / sx : 0.0f;
        }
        TCanvas canvas(painter, fills ? TCanvas::Layer::Fills : TCanvas::Layer::TextsAndLines, padding);
        const String value = g->Cells(index.column(), index.row());
        const TRectF bounds = designRect(option.rect, sx, sy);
        plat::runGuarded([&] { g->OnDrawColumnCell(g, canvas, column, bounds, index.row(), value); });
        painter->restore();
        if (canvas.DrewText())
            shown_[{index.column(), index.row()}] = canvas.Shown();
        // The plain text only when the handler writes none, so that a coloured text is not drawn
        // over the plain one.
        if (!fills && !canvas.DrewText())
            paintPlainText(painter, opt, index);
    }

private:
    void paintPlainText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        TStringGrid* g = grid_;
        const String text = g->Cells(index.column(), index.row());
        if (text.empty()) {
            shown_.erase({index.column(), index.row()});
            return;
        }
        const float sx = g->childScaleX(), sy = g->childScaleY();
        TRectF room = designRect(option.rect, sx, sy);
        const float inset = plainTextInset(option.widget);
        room.Left += inset;
        room.Right -= inset;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
            : (option.state & QStyle::State_Active)                                ? QPalette::Active
                                                                                   : QPalette::Inactive;
        painter->save();
        painter->scale(sx, sy);
        shown_[{index.column(), index.row()}] = drawPlainText(
            painter, option.font, g->FontSize(), room, g->Columns(index.column())->HorzAlign, toQString(text),
            option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->restore();
    }

public:
    // What each cell showed when it was last painted (the test hook reads it).
    mutable std::map<std::pair<int, int>, plat::testing::ShownText> shown_;

private:
    TStringGrid* grid_;
    const PaintPass* pass_;
};

class GridView : public QTableWidget {
public:
    explicit GridView(TStringGrid* grid) : grid_(grid)
    {
        setHorizontalHeader(new GridHeader(grid));
        verticalHeader()->hide();
        verticalHeader()->setMinimumSectionSize(1);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setItemDelegate(new CellDelegate(grid, &pass_));
        setTabKeyNavigation(false);
    }
    int visibleRows() const
    {
        const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
        return std::max(1, viewport()->height() / rowHeight);
    }
    // The height of the frozen rows at the top of the viewport.
    int frozenHeight() const
    {
        int height = 0;
        for (int row = 0; row < std::min(grid_->FrozenRows(), rowCount()); ++row)
            height += rowHeight(row);
        return height;
    }

protected:
    // Owner-drawn cells are painted in two passes: every fill first, then texts and lines.
    void paintEvent(QPaintEvent* e) override
    {
        if (!grid_->OnDrawColumnCell) {
            QTableWidget::paintEvent(e);
            return;
        }
        pass_ = PaintPass::Fills;
        QTableWidget::paintEvent(e);
        pass_ = PaintPass::TextsAndLines;
        QTableWidget::paintEvent(e);
        pass_ = PaintPass::Fills;
        paintFrozenRows();
    }
    // The frozen rows are drawn over whatever rows have scrolled under them.
    void paintFrozenRows()
    {
        const int rows = std::min(grid_->FrozenRows(), rowCount());
        if (rows == 0 || verticalScrollBar()->value() == 0)
            return;
        QPainter painter(viewport());
        painter.fillRect(QRect(0, 0, viewport()->width(), frozenHeight()), viewport()->palette().base());
        for (PaintPass pass : {PaintPass::Fills, PaintPass::TextsAndLines}) {
            pass_ = pass;
            int top = 0;
            for (int row = 0; row < rows; ++row) {
                for (int col = 0; col < columnCount(); ++col) {
                    if (isColumnHidden(col))
                        continue;
                    QStyleOptionViewItem option;
                    initViewItemOption(&option);
                    option.rect = QRect(columnViewportPosition(col), top, columnWidth(col), rowHeight(row));
                    itemDelegate()->paint(&painter, option, model()->index(row, col));
                }
                top += rowHeight(row);
            }
        }
        pass_ = PaintPass::Fills;
    }
    // Scrolled pixels would carry the frozen rows along: the viewport is drawn anew instead.
    void scrollContentsBy(int dx, int dy) override
    {
        QTableWidget::scrollContentsBy(dx, dy);
        if (grid_->FrozenRows() > 0)
            viewport()->update();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        QTableWidget::mouseDoubleClickEvent(e);
        QModelIndex idx = indexAt(e->position().toPoint());
        if (idx.isValid() && grid_->OnCellDblClick) {
            TStringGrid* g = grid_;
            plat::runGuarded([&] { g->OnCellDblClick(g->Columns(idx.column()), idx.row()); });
        }
    }
    // Keys reach the view only when the window's handlers left them: the grid moves its selection
    // with them where it is asked to, and otherwise they are the window's commands, not the view's.
    void keyPressEvent(QKeyEvent* e) override
    {
        static const std::pair<int, uint16_t> moves[] = {{Qt::Key_Up, vkUp},        {Qt::Key_Down, vkDown},
                                                         {Qt::Key_PageUp, vkPrior}, {Qt::Key_PageDown, vkNext},
                                                         {Qt::Key_Home, vkHome},    {Qt::Key_End, vkEnd}};
        if (grid_->KeyboardNavigation && e->modifiers() == Qt::NoModifier)
            for (auto [qtKey, key] : moves)
                if (e->key() == qtKey) {
                    grid_->navigate(key);
                    e->accept();
                    return;
                }
        e->ignore();
    }

private:
    TStringGrid* grid_;
    PaintPass pass_ = PaintPass::Fills;
};

// A rectangle in design units as whole device pixels, each edge rounded on its own, so that two
// cells sharing an edge share its pixel.
QRect deviceRect(QPainter* painter, const TRectF& rect)
{
    const QTransform& t = painter->transform();
    const QPointF topLeft = t.map(QPointF(rect.Left, rect.Top));
    const QPointF bottomRight = t.map(QPointF(rect.Right, rect.Bottom));
    const int left = static_cast<int>(std::lround(topLeft.x())), top = static_cast<int>(std::lround(topLeft.y()));
    const int right = static_cast<int>(std::lround(bottomRight.x()));
    const int bottom = static_cast<int>(std::lround(bottomRight.y()));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}  // namespace

void TCanvas::FillRect(const TRectF& rect, float opacity)
{
    if (layer_ == Layer::TextsAndLines)
        return;
    const QRect pixels = deviceRect(painter_, rect);
    painter_->save();
    painter_->resetTransform();
    painter_->setOpacity(opacity);
    painter_->fillRect(pixels, toQColor(FillColor));
    painter_->restore();
}

void TCanvas::FillText(const TRectF& rect, const String& text, bool wordWrap, float opacity, TTextAlign horizontal,
                       TTextAlign vertical)
{
    if (layer_ == Layer::Fills)
        return;
    QFont f = painter_->font();
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(FontSize))));
    f.setBold(FontBold);
    const float left = std::min(textInset_.Left, rect.Width() / 2),
                right = std::min(textInset_.Right, rect.Width() / 2);
    const float top = std::min(textInset_.Top, rect.Height() / 2);
    const float bottom = std::min(textInset_.Bottom, rect.Height() / 2);
    const QTransform designUnits = painter_->transform();
    const QRectF area = uniformlyScaled(
        painter_, QRectF(rect.Left + left, rect.Top + top, rect.Width() - left - right, rect.Height() - top - bottom));
    // A one-line text wider than its cell is drawn smaller rather than cut (a figure in a narrow
    // column).
    if (!wordWrap)
        f.setPixelSize(fittingPixelSize(f, toQString(text), static_cast<float>(area.width())));
    painter_->setFont(f);
    painter_->setPen(toQColor(FillColor));
    painter_->setOpacity(opacity);
    drewText_ = true;
    painter_->drawText(area, qtFlags(horizontal, vertical, wordWrap), toQString(text));
    // A cut text is one that is wider than its room at the size it was drawn.
    const bool cut = !wordWrap && QFontMetricsF(f).horizontalAdvance(toQString(text)) > area.width();
    shown_ = {text, cut, static_cast<float>(f.pixelSize() * painter_->transform().m22())};
    painter_->setTransform(designUnits);
    painter_->setOpacity(1);
}

void TCanvas::DrawRectSides(const TRectF& rect, float opacity, TSides sides)
{
    if (layer_ == Layer::Fills)
        return;
    const QRect pixels = deviceRect(painter_, rect);
    const int width = std::max(1, static_cast<int>(std::lround(StrokeThickness * painter_->transform().m22())));
    painter_->save();
    painter_->resetTransform();
    painter_->setOpacity(opacity);
    const QColor color = toQColor(StrokeColor);
    if (sides & TSide::Top)
        painter_->fillRect(QRect(pixels.left(), pixels.top(), pixels.width(), width), color);
    if (sides & TSide::Bottom)
        painter_->fillRect(QRect(pixels.left(), pixels.bottom() - width + 1, pixels.width(), width), color);
    if (sides & TSide::Left)
        painter_->fillRect(QRect(pixels.left(), pixels.top(), width, pixels.height()), color);
    if (sides & TSide::Right)
        painter_->fillRect(QRect(pixels.right() - width + 1, pixels.top(), width, pixels.height()), color);
    painter_->restore();
}

TStringGrid::TStringGrid(TControl* parent) : TControl(parent, new GridView(this))
{
    SetCanFocus(true);
    widget_->setFocusPolicy(Qt::StrongFocus);
    auto* view = static_cast<GridView*>(widget_);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, [this, view] {
        const QModelIndexList rows = view->selectionModel()->selectedRows();
        if (!settingSelection())
            selectionChangedByView(rows.isEmpty() ? -1 : rows.first().row(), true);
    });
}

TStringGrid::~TStringGrid()
{
    for (auto* c : columns_)
        delete c;
}

static GridView* viewOf(QWidget* w) { return static_cast<GridView*>(w); }

TStringColumn* TStringGrid::AddColumn(const String& name, const String& header, float width, bool visible,
                                      TTextAlign align)
{
    auto* c = new TStringColumn();
    c->Name = name;
    c->Header = header;
    c->Width = width;
    c->Visible = visible;
    c->HorzAlign = align;
    return AddObject(c);
}

TStringColumn* TStringGrid::AddObject(TStringColumn* column)
{
    column->Index = static_cast<int>(columns_.size());
    columns_.push_back(column);
    GridView* v = viewOf(widget_);
    v->setColumnCount(static_cast<int>(columns_.size()));
    v->setHorizontalHeaderItem(column->Index, new QTableWidgetItem(toQString(column->Header)));
    relayout();
    return column;
}

void TStringGrid::ClearColumns()
{
    viewOf(widget_)->setColumnCount(0);
    for (auto* c : columns_)
        delete c;
    columns_.clear();
}

void TStringGrid::UpdateColumns() { relayout(); }

int TStringGrid::RowCount() const { return viewOf(widget_)->rowCount(); }

void TStringGrid::SetRowCount(int rows)
{
    GridView* v = viewOf(widget_);
    if (rows == v->rowCount())
        return;
    settingSelection_ = true;
    v->setRowCount(std::max(0, rows));
    settingSelection_ = false;
    applyRowHeights();
}

String TStringGrid::Cells(int col, int row) const
{
    QTableWidgetItem* item = viewOf(widget_)->item(row, col);
    return item ? fromQString(item->text()) : String();
}

void TStringGrid::SetCells(int col, int row, const String& text)
{
    GridView* v = viewOf(widget_);
    if (row < 0 || col < 0 || row >= v->rowCount() || col >= v->columnCount())
        return;
    QTableWidgetItem* item = v->item(row, col);
    if (!item) {
        item = new QTableWidgetItem();
        v->setItem(row, col, item);
    }
    item->setText(toQString(text));
    const TTextAlign a = columns_[col]->HorzAlign;
    item->setTextAlignment(Qt::Alignment(qtFlags(a, TTextAlign::Center, false)));
}

int TStringGrid::Selected() const
{
    const QModelIndexList rows = viewOf(widget_)->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TStringGrid::SetSelected(int row)
{
    GridView* v = viewOf(widget_);
    if (row >= v->rowCount())
        row = -1;
    if (row < 0) {
        settingSelection_ = true;
        v->clearSelection();
        v->setCurrentIndex(QModelIndex());
        settingSelection_ = false;
        selectionChangedByView(-1, false);
        return;
    }
    if (OnSelectCell) {
        bool canSelect = true;
        OnSelectCell(this, 0, row, canSelect);
        if (!canSelect)
            return;
    }
    settingSelection_ = true;
    v->selectRow(row);
    v->scrollTo(v->model()->index(row, 0));
    settingSelection_ = false;
    selectionChangedByView(row, false);
}

void TStringGrid::selectionChangedByView(int row, bool byUser)
{
    if (row == lastSelected_)
        return;
    if (row >= 0 && byUser && OnSelectCell) {
        // A row chosen with the mouse: the window hears of it before the change counts.
        bool canSelect = true;
        plat::runGuarded([&] { OnSelectCell(this, 0, row, canSelect); });
    }
    lastSelected_ = row;
    if (OnSelChanged)
        plat::runGuarded([this] { OnSelChanged(this); });
}

void TStringGrid::navigate(uint16_t key)
{
    const int rows = RowCount();
    if (rows == 0)
        return;
    const int row = Selected(), page = viewOf(widget_)->visibleRows();
    int target = row;
    switch (key) {
    case vkUp: target = row < 0 ? 0 : row - 1; break;
    case vkDown: target = row + 1; break;
    case vkPrior: target = row - page; break;
    case vkNext: target = row + page; break;
    case vkHome: target = 0; break;
    case vkEnd: target = rows - 1; break;
    default: return;
    }
    target = std::clamp(target, 0, rows - 1);
    if (target != row)
        SetSelected(target);
}

void TStringGrid::SetFrozenRows(int rows)
{
    frozenRows_ = std::max(0, rows);
    // Whole rows, so that a row is either under the frozen ones or below them.
    viewOf(widget_)->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    widget_->update();
}

int TStringGrid::TopRow() const { return viewOf(widget_)->verticalScrollBar()->value() + frozenRows_; }

int TStringGrid::LastRowShown() const
{
    GridView* v = viewOf(widget_);
    const int height = v->viewport()->height();
    int last = -1;
    for (int row = TopRow(); row < v->rowCount(); ++row) {
        if (v->rowViewportPosition(row) + v->rowHeight(row) > height)
            break;
        last = row;
    }
    return last;
}

void TStringGrid::scroll(uint16_t key)
{
    GridView* v = viewOf(widget_);
    QScrollBar* bar = v->verticalScrollBar();
    // A page is what shows below the frozen rows; the row that ended it begins the next.
    const int page = std::max(1, v->visibleRows() - frozenRows_ - 1);
    int target = bar->value();
    switch (key) {
    case vkUp: --target; break;
    case vkDown: ++target; break;
    case vkPrior: target -= page; break;
    case vkNext: target += page; break;
    case vkHome: target = bar->minimum(); break;
    case vkEnd: target = bar->maximum(); break;
    default: return;
    }
    bar->setValue(std::clamp(target, bar->minimum(), bar->maximum()));
}

void TStringGrid::SetShowScrollBars(bool show)
{
    showScrollBars_ = show;
    GridView* v = viewOf(widget_);
    const Qt::ScrollBarPolicy policy = show ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    v->setHorizontalScrollBarPolicy(policy);
    v->setVerticalScrollBarPolicy(policy);
    applyRowHeights();
}

float TStringGrid::ScrollBarWidth() const
{
    const int pixels = widget_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget_);
    return pixels / std::max(0.01f, scaleX());
}

void TStringGrid::SetRowHeight(float height)
{
    rowHeight_ = height;
    relayout();
}

void TStringGrid::SetOptions(TGridOptions options)
{
    GridView* v = viewOf(widget_);
    v->horizontalHeader()->setVisible(options & TGridOption::Header);
    v->setShowGrid(options & (TGridOption::ColLines | TGridOption::RowLines));
    v->setSelectionMode((options & TGridOption::RowSelect) ? QAbstractItemView::SingleSelection
                                                           : QAbstractItemView::NoSelection);
    v->setFrameShape((options & (TGridOption::Header | TGridOption::ColLines | TGridOption::RowLines))
                         ? QFrame::StyledPanel
                         : QFrame::NoFrame);
}

void TStringGrid::applyRowHeights()
{
    GridView* v = viewOf(widget_);
    const float sy = childScaleY();
    const int uniform = std::max(1, static_cast<int>(std::lround(rowHeight_ * sy)));
    v->verticalHeader()->setDefaultSectionSize(uniform);
    if (showScrollBars_)
        return;
    for (int row = 0; row < v->rowCount(); ++row) {
        const long top = std::lround(row * rowHeight_ * sy), bottom = std::lround((row + 1) * rowHeight_ * sy);
        v->setRowHeight(row, std::max(1, static_cast<int>(bottom - top)));
    }
}

void TStringGrid::relayout()
{
    TControl::relayout();
    GridView* v = viewOf(widget_);
    const float sx = childScaleX(), sy = childScaleY();
    // Each column edge rounded from its design position: the columns add up to the grid's width.
    float left = 0;
    for (auto* c : columns_) {
        if (QTableWidgetItem* header = v->horizontalHeaderItem(c->Index);
            header && fromQString(header->text()) != c->Header)
            header->setText(toQString(c->Header));
        const float width = c->Visible ? c->Width : 0;
        const long pixels = std::lround((left + width) * sx) - std::lround(left * sx);
        v->setColumnHidden(c->Index, pixels <= 0);
        if (pixels > 0)
            v->setColumnWidth(c->Index, static_cast<int>(pixels));
        left += width;
    }
    applyRowHeights();
    v->horizontalHeader()->setFixedHeight(std::max(8, static_cast<int>(std::lround(rowHeight_ * sy))));
    v->horizontalHeader()->setFont(v->font());
}

plat::testing::ShownText plat::testing::shownCell(TStringGrid* grid, int col, int row)
{
    const auto* view = static_cast<QTableWidget*>(grid->widget());
    const auto& shown = static_cast<CellDelegate*>(view->itemDelegate())->shown_;
    const auto it = shown.find({col, row});
    return it == shown.end() ? ShownText{} : it->second;
}
