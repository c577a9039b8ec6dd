#pragma once

#include <QApplication>

#include <functional>
#include <type_traits>

// The program's application object. An exception that reaches the event loop (a slot, a timer, a
// queued call) ends up here: it is logged and shown in an error box with its text, and the program
// goes on; Abandon (a data rule's refusal) ends its action with the box of its reason, if any.
class Abandon;
class ErreurBaseDeDonnees;
struct RaisonAbandon;

class ApplicationEmail : public QApplication
{
    Q_OBJECT

public:
    ApplicationEmail(int& argc, char** argv);

    // Before the application object: run by root (a container, a fresh machine), the web engine
    // must run without its sandbox, which it refuses to start as root; the log says so. Without
    // the sandbox (root or asked), the engine runs without its zygote too. True when the sandbox
    // was turned off.
    static bool PreparerMoteurWeb(bool root);
    static bool PreparerMoteurWeb();

    bool notify(QObject* destinataire, QEvent* evenement) override;

    // Logs and shows an exception caught at the event loop (also for tests and the entry function).
    static void SignalerException(const QString& texte);
    // Shows why a data rule refused (the box of the reason's kind, its text as it stands);
    // nothing for an abort without a reason.
    static void SignalerAbandon(const Abandon& abandon);
    static void SignalerRaison(const RaisonAbandon& raison);
    // Whether a lost database server was told already in the action under way: then the error is
    // only logged here. The first one is marked told, for the caller to show.
    static bool PerteDejaDite(const ErreurBaseDeDonnees& erreur);
    // Runs a handler that Qt's dispatch calls: Abandon ends it with its reason shown, another
    // exception is logged and shown once, here. Nothing unwinds through Qt, which is not built for it.
    static void Garder(const std::function<void()>& action);
    // The same for a timer's pass, which no user asked for: a lost database server is logged, not
    // shown (the action the user makes next tells it).
    static void GarderMinuterie(const std::function<void()>& action);
};

// A connection of a click, a timer or any signal whose handler runs under ApplicationEmail::Garder.
// The handler is a callable or a member function of the context, given the signal's leading
// arguments it takes.
template <typename Emetteur, typename Signal, typename Contexte, typename Fonction>
QMetaObject::Connection ConnecterGarde(Emetteur* emetteur, Signal signal, Contexte* contexte,
                                       Fonction fonction)
{
    if constexpr (std::is_member_function_pointer_v<Fonction>) {
        return QObject::connect(
            emetteur, signal, contexte,
            [ contexte,
              fonction ](const auto&... arguments) requires std::is_invocable_v<Fonction, Contexte*,
                                                                                decltype(arguments)...> {
                ApplicationEmail::Garder([&] { std::invoke(fonction, contexte, arguments...); });
            });
    } else {
        return QObject::connect(
            emetteur, signal, contexte,
            [fonction = std::move(fonction)](
                const auto&... arguments) requires std::is_invocable_v<Fonction&, decltype(arguments)...> {
                ApplicationEmail::Garder([&] { fonction(arguments...); });
            });
    }
}
