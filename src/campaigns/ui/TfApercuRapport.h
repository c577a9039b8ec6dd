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

    // Asks for a file name (given the format's extension when it has none) and writes the report;
    // a failure is shown, naming the file, and leaves an older file as it was.
    void ExporterVers(ExportRapport::Format format);
    const ExportRapport& Export() const { return m_export; }
    // The save dialog's folder: where the user last saved a report, else the documents folder.
    static QString DossierPropose();

private:
    void AjouterExports();
    // The file chosen in the save dialog, with its extension; empty when the user gave up.
    QString DemanderChemin(ExportRapport::Format format, QString propose);

    ExportRapport m_export;
};
