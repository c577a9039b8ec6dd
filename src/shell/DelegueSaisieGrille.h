#pragma once

#include <QMetaObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemModel;
class QAbstractItemView;

// The cell editor of a data grid (ModeleTableDonnees): a text keeps to its field's declared
// length, as the dialogs' edits do, and a text the model refused comes back in the editor, all of
// it selected, once the refusal was told, so that the user corrects it or leaves it with Escape
// (the row keeps what is stored); the grid's rows read again never replace what is being typed.
// Set on the grid with setItemDelegate; other models edit as usual.
// At the session's end nobody is left to finish an edit: a cell's text goes to its field on
// SQLite, and is told in the log on a server (which may not answer) or when the model refuses it.
class DelegueSaisieGrille : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit DelegueSaisieGrille(QAbstractItemView& vue);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    // The rows read again while the user types (a refresh, a post, the rows arriving in slices)
    // leave the typing in the editor alone.
    void setEditorData(QWidget* editeur, const QModelIndex& index) const override;

    // At the session's end: the text of every cell editor open under `racine` (a window and the
    // dialogs it owns) goes to its field, or to the log.
    static void ValiderEditeursEnFinDeSession(const QObject& racine);

private:
    void Suivre(const QAbstractItemModel* modele) const;
    void Reprendre(const QModelIndex& index, const QString& texte);
    void ValiderEditeurEnFinDeSession();
    void DireSaisiePerdue(const QModelIndex& index, const QString& texte) const;

    QAbstractItemView& m_vue;
    mutable QPointer<const QAbstractItemModel> m_modeleSuivi;
    mutable QMetaObject::Connection m_refus;
    // The refusal the session's end told already (the model may tell it again from the loop).
    QPersistentModelIndex m_refusDit;
    QString m_texteDit;
};
