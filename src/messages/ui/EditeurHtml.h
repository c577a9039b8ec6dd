#pragma once

#include <QStringList>
#include <QWidget>

// What the message page asks of its HTML editor: a file loaded with a completion event, the source
// read and replaced, the modified mark, the busy state, the picture references of the document.
// The page works with any editor that gives these.
class EditeurHtml : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual bool Occupe() const = 0;
    // Stops the operation under way.
    virtual void Arreter() = 0;
    // Starts loading the file; ChargementTermine tells its end (or DelaiDepasse).
    virtual void ChargerFichier(const QString& chemin) = 0;
    virtual void DefinirSource(const QString& source) = 0;
    virtual QString DonnerSource() const = 0;
    virtual bool Modifie() const = 0;
    virtual void DefinirModifie(bool modifie) = 0;
    // The picture references of the document as it names them.
    virtual QStringList DonnerImages() const = 0;
    // Pastes the text at the caret.
    virtual void InsererTexte(const QString& texte) = 0;

Q_SIGNALS:
    void ChargementTermine();
    void DelaiDepasse();
    // The editor lost the focus.
    void Sortie();
};
