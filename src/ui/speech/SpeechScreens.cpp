/*
 * Registers the three read-aloud routes, each with its QML page and a binding that gives the
 * controller registry a factory for the page's controller.
 */
#include "ui/speech/SpeechScreens.h"

#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "ui/speech/RoleEditLogic.h"
#include "ui/speech/TtsLogic.h"
#include "ui/speech/VoicesLogic.h"

namespace SpeechScreens {

void install()
{
    R::setPage<TtsLogic>(QStringLiteral("/speech"), QStringLiteral("qrc:/qt/qml/Reader/Speech/TtsView.qml"), [] {
        ControllerRegistry &registry = ControllerRegistry::instance();
        // Read while the binding runs and captured by value, so the factory keeps this route's id
        // whatever currentOwner holds when it is called.
        const int route = registry.currentOwner;
        registry.lazyPut<TtsLogic>([route] { return new TtsLogic(route); });
    });
    R::setPage<VoicesLogic>(
        QStringLiteral("/speech/voice"), QStringLiteral("qrc:/qt/qml/Reader/Speech/VoicesPage.qml"), [] {
            ControllerRegistry &registry = ControllerRegistry::instance();
            const int route = registry.currentOwner;
            registry.lazyPut<VoicesLogic>([route] { return new VoicesLogic(route); });
        });
    R::setPage<RoleEditLogic>(
        QStringLiteral("/speech/role"), QStringLiteral("qrc:/qt/qml/Reader/Speech/RoleEditPage.qml"), [] {
            ControllerRegistry &registry = ControllerRegistry::instance();
            const int route = registry.currentOwner;
            // The editor needs the id to find its rule argument and book parameter, and later to
            // close its own route.
            registry.lazyPut<RoleEditLogic>([route] { return new RoleEditLogic(route); });
        });
}

} // namespace SpeechScreens
