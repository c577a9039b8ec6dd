#pragma once

#include "campaigns/ExportRapport.h"

#include <QPrintPreviewDialog>

#include <memory>

class QTextDocument;

// The preview of a prepared report: the printer's preview (print, page setup, zoom, pages) with
// the exports to PDF, HTML, RTF and ODT.
class TfApercuRapport : public QPrintPreviewDialog
{
    Q_OBJECT

public:
    TfApercuRapport(const QTextDocument& document, const QPageLayout& miseEnPage, QWidget* parent = nullptr);
    ~TfApercuRapport() override;

    // Asks for a file name and writes the report; a failure is shown, naming the file.
    void ExporterVers(ExportRapport::Format format);
    const ExportRapport& Export() const { return m_export; }

private:
    void AjouterExports();

    ExportRapport m_export;
};
