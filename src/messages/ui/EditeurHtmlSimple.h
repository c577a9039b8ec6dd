#pragma once

#include "messages/ui/EditeurHtml.h"

class QPlainTextEdit;

// The plain editor behind the interface until a visual one is given: the HTML source itself, edited
// as text. Loads finish at once (the completion is queued, as a real editor's would be).
class EditeurHtmlSimple : public EditeurHtml
{
    Q_OBJECT

public:
    explicit EditeurHtmlSimple(QWidget* parent = nullptr);

    bool Occupe() const override { return false; }
    void Arreter() override {}
    void ChargerFichier(const QString& chemin) override;
    void DefinirSource(const QString& source) override;
    std::optional<QString> LireSource() const override;
    bool Modifie() const override;
    void DefinirModifie(bool modifie) override;
    QStringList DonnerImages() const override;
    void InsererTexte(const QString& texte) override;
    // Undo, redo and the clipboard on the text.
    void Executer(Commande commande) override;
    bool Possible(Commande commande) const override;

    QPlainTextEdit* Zone() const { return m_zone; }

    // The "src" values of the source's img elements, in order.
    static QStringList ExtraireImages(const QString& source);

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    QPlainTextEdit* m_zone;
};
