#include "platform/ui/Grids.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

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

TRectF toRectF(const QRect& r)
{
    return TRectF{float(r.left()), float(r.top()), float(r.left() + r.width()), float(r.top() + r.height())};
}

class GridHeader : public QHeaderView {
public:
    GridHeader(TStringGrid* grid) : QHeaderView(Qt::Horizontal), grid_(grid) { setSectionsClickable(false); }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        if (!grid_->OnDrawColumnHeader || logicalIndex >= grid_->ColumnCount()) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        painter->save();
        TStringGrid* g = grid_;
        TCanvas canvas(painter, g->childScaleY());
        canvas.FontSize = g->FontSize();
        plat::runGuarded([&] { g->OnDrawColumnHeader(g, canvas, g->Columns(logicalIndex), toRectF(rect)); });
        painter->restore();
    }

private:
    TStringGrid* grid_;
};

class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(TStringGrid* grid, float* scale) : grid_(grid), scale_(scale) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        opt.state &= ~QStyle::State_HasFocus;  // no cell cursor inside the selected row
        if (!grid_->OnDrawColumnCell) {
            QStyledItemDelegate::paint(painter, opt, index);
            return;
        }
        // The cell's background and selection first; its text only when the handler writes none,
        // so that a coloured text is not drawn over the plain one.
        QStyleOptionViewItem background(opt);
        initStyleOption(&background, index);
        background.text.clear();
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);
        painter->save();
        // A handler's text keeps the same distance from the cell's edges as the grid's own.
        const int inset = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        TCanvas canvas(painter, *scale_, static_cast<float>(inset));
        TStringGrid* g = grid_;
        const String value = g->Cells(index.column(), index.row());
        plat::runGuarded(
            [&] { g->OnDrawColumnCell(g, canvas, g->Columns(index.column()), toRectF(option.rect), index.row(), value); });
        painter->restore();
        if (!canvas.DrewText())
            QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    TStringGrid* grid_;
    float* scale_;
};

class GridView : public QTableWidget {
public:
    explicit GridView(TStringGrid* grid) : grid_(grid)
    {
        setHorizontalHeader(new GridHeader(grid));
        verticalHeader()->hide();
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setItemDelegate(new CellDelegate(grid, &fontScale));
        setTabKeyNavigation(false);
    }
    float fontScale = 1;

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        QTableWidget::mouseDoubleClickEvent(e);
        QModelIndex idx = indexAt(e->position().toPoint());
        if (idx.isValid() && grid_->OnCellDblClick) {
            TStringGrid* g = grid_;
            plat::runGuarded([&] { g->OnCellDblClick(g->Columns(idx.column()), idx.row()); });
        }
    }
    // Arrow keys, Home/End and the like are the window's commands, not the view's.
    void keyPressEvent(QKeyEvent* e) override { e->ignore(); }

private:
    TStringGrid* grid_;
};

}  // namespace

void TCanvas::FillRect(const TRectF& rect, float opacity)
{
    painter_->setOpacity(opacity);
    painter_->fillRect(QRectF(rect.Left, rect.Top, rect.Width(), rect.Height()), toQColor(FillColor));
    painter_->setOpacity(1);
}

void TCanvas::FillText(const TRectF& rect, const String& text, bool wordWrap, float opacity, TTextAlign horizontal,
                       TTextAlign vertical)
{
    QFont f = painter_->font();
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(FontSize * fontScale_))));
    painter_->setFont(f);
    painter_->setPen(toQColor(FillColor));
    painter_->setOpacity(opacity);
    drewText_ = true;
    const float inset = std::min(textInset_, rect.Width() / 2);
    painter_->drawText(QRectF(rect.Left + inset, rect.Top, rect.Width() - 2 * inset, rect.Height()),
                       qtFlags(horizontal, vertical, wordWrap), toQString(text));
    painter_->setOpacity(1);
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
    c->Index = static_cast<int>(columns_.size());
    columns_.push_back(c);
    GridView* v = viewOf(widget_);
    v->setColumnCount(static_cast<int>(columns_.size()));
    v->setHorizontalHeaderItem(c->Index, new QTableWidgetItem(toQString(header)));
    v->setColumnHidden(c->Index, !visible);
    relayout();
    return c;
}

int TStringGrid::RowCount() const { return viewOf(widget_)->rowCount(); }

void TStringGrid::SetRowCount(int rows)
{
    settingSelection_ = true;
    viewOf(widget_)->setRowCount(std::max(0, rows));
    settingSelection_ = false;
    relayout();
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

void TStringGrid::HideScrollBars()
{
    GridView* v = viewOf(widget_);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TStringGrid::SetRowHeight(float height)
{
    rowHeight_ = height;
    relayout();
}

void TStringGrid::relayout()
{
    TControl::relayout();
    GridView* v = viewOf(widget_);
    const float sx = childScaleX(), sy = childScaleY();
    v->fontScale = sy;
    for (auto* c : columns_)
        v->setColumnWidth(c->Index, static_cast<int>(std::lround(c->Width * sx)));
    v->verticalHeader()->setDefaultSectionSize(std::max(8, static_cast<int>(std::lround(rowHeight_ * sy))));
    v->horizontalHeader()->setFixedHeight(std::max(8, static_cast<int>(std::lround(rowHeight_ * sy))));
    v->horizontalHeader()->setFont(v->font());
}
