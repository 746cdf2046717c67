/*
 * Cleans the open book's texts anew when a replace rule or the conversion preference changes, and
 * turns selected text into a rule. Both triggers set up by listen() run the same coroutine, which
 * empties the texts in memory, then the stored ones, and only then has the reader lay out its
 * pages. close() undoes listen().
 */
#include "ui/read3rd/Read3rdRules.h"

#include "ui/read3rd/Reader3rdLogic.h"

#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/model/RuleRecords.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsRead.h"
#include "common/Async.h"
#include "event/AppEvents.h"
#include "router/Router.h"

#include <QJsonDocument>
#include <QPointer>

Read3rdRules::Read3rdRules(Reader3rdLogic &reader)
    : QObject(&reader)
    , m_reader(reader)
{
}

Read3rdRules::~Read3rdRules() = default;

void Read3rdRules::listen()
{
    m_subscriptions.push_back(
        Event::bus().on<ReplaceRuleEvent>([this](const ReplaceRuleEvent &) { m_reader.run(onReplaceRuleEvent()); }));
    m_prefListener = Prefs::instance().box.listenKey(
        PrefsReadControl::Key::openCC, [this](const ordered_json &) { m_reader.run(onReplaceRuleEvent()); });
}

void Read3rdRules::close()
{
    m_subscriptions.clear();
    // The exchange leaves -1 behind, so a second close() removes nothing.
    if (m_prefListener >= 0)
        Prefs::instance().box.removeListener(std::exchange(m_prefListener, -1));
}

QCoro::Task<void> Read3rdRules::onReplaceRuleEvent()
{
    // The reader may close or this object may go while a co_await is suspended, so both are
    // checked before members are used again.
    QPointer<Read3rdRules> self(this);
    const std::shared_ptr<Book> book = m_reader.book();
    book->pureName.reset();
    book->enabledRules.reset();
    for (const std::shared_ptr<Chapter> &chapter : book->chapters) {
        chapter->content.reset();
        chapter->pureTitle.reset();
        chapter->pureContent.reset();
    }
    co_await Dbm::_getContentDbm().content()->removePure(book->bookUrl);
    if (!self || m_reader.isClosed())
        co_return;
    m_reader.rePaginate();
    // Titles follow the new layout, and updated() then announces them.
    co_await BookOnRead::pureChapterTitles(book);
    if (self && !m_reader.isClosed())
        Q_EMIT m_reader.updated();
}

void Read3rdRules::editRuleFor(const QString &selected)
{
    const ReplaceRule rule = ReplaceRule::fromSelection(selected, m_reader.book());
    const QVariantMap argument
        = QJsonDocument::fromJson(QByteArray::fromStdString(rule.toJson().dump())).toVariant().toMap();
    // The value is a parameter, not a capture: the coroutine frame keeps parameters, while
    // captures would go with the temporary lambda.
    Async::detach([](QVariant value) -> QCoro::Task<void> {
        co_await Router::instance().push(QStringLiteral("/mine/ruleEdit"), value);
    }(argument));
}
