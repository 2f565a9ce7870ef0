/*
 * Builds the ordered list of headings and tables that make up a report, each add method appending
 * one object at the end.
 */
#include "reports/ReportDocument.h"

const TReportHeading& TReportDocument::AddHeading(const QString& text, int tag, const QString& face,
                                                  double points, bool bold)
{
    TReportObject object;
    object.Heading.Text = text;
    object.Heading.Tag = tag;
    object.Heading.Face = face;
    object.Heading.Points = points;
    object.Heading.Bold = bold;
    fObjects.push_back(std::move(object));
    // The reference holds only until the next object is added, since the vector may then move its
    // objects.
    return fObjects.back().Heading;
}

TFloatGridEx* TReportDocument::AddGrid(std::unique_ptr<TFloatGridEx> grid)
{
    TReportObject object;
    // Taken before the move below leaves grid empty.
    object.Table = grid.get();
    object.OwnedGrid = std::move(grid);
    fObjects.push_back(std::move(object));
    return fObjects.back().OwnedGrid.get();
}

void TReportDocument::AddTable(const IReportTable* table)
{
    // An object without a table counts as a heading, so null adds nothing.
    if (!table)
        return;
    TReportObject object;
    object.Table = table;
    fObjects.push_back(std::move(object));
}

std::vector<const TFloatGridEx*> TReportDocument::Grids() const
{
    std::vector<const TFloatGridEx*> grids;
    for (const TReportObject& object : fObjects)
        if (object.OwnedGrid)
            grids.push_back(object.OwnedGrid.get());
    return grids;
}
