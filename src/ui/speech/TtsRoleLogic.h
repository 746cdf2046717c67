#pragma once

#include "business/model/RoleRule.h"
#include "event/Event.h"
#include "router/ScreenController.h"
#include "ui/components-shared/ImportPreview.h"

#include <QAbstractListModel>
#include <QQmlEngine>

#include <vector>

// The role rules shown on the read-aloud screen's roles tab, one row per rule.
class TtsRoleModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by TtsRoleLogic")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Role { NameRole = Qt::UserRole + 1, SpeakerRole, ScopeRole, RegexRole, ActivateRole };

    // The shown speaker and scope texts follow the language.
    explicit TtsRoleModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rules.size()); }

    // The speaker of the synthesized pair or of the system pair; the scope label against the
    // list's book.
    void reset(std::vector<RoleRule> rules, QString bookName, bool synthesized);
    void setSynthesized(bool synthesized);
    void setActivate(int row, bool on);
    const std::vector<RoleRule> &rules() const { return m_rules; }

    // What a rule's scope chip says: all books, this book, or the book's name cut to 5 letters.
    static QString scopeLabel(const QString &scope, const QString &bookName);

Q_SIGNALS:
    void countChanged();

private:
    std::vector<RoleRule> m_rules;
    QString m_bookName;
    bool m_synthesized = false;
};

// The role rules that apply to the book being read aloud: filtered by a keyword, switched on
// and off, deleted. The store's role-rule events reload it.
class TtsRoleLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the read-aloud screen")
    Q_PROPERTY(TtsRoleModel *model READ model CONSTANT FINAL)
    Q_PROPERTY(QString bookName READ bookName NOTIFY bookNameChanged FINAL)
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged FINAL)
    // The main voice is not a system voice: rules show and take their custom speaker.
    Q_PROPERTY(bool synthesized READ synthesized NOTIFY synthesizedChanged FINAL)
    // Rule files from a URL, a QR code or a picked file, shown before they are stored.
    Q_PROPERTY(ImportPreview *importer READ importer CONSTANT FINAL)
public:
    explicit TtsRoleLogic(QObject *parent = nullptr);

    TtsRoleModel *model() { return &m_model; }
    QString bookName() const { return m_bookName; }
    QString filterText() const { return m_filter; }
    void setFilterText(const QString &text);
    bool synthesized() const { return m_synthesized; }

    void updateBook(const QString &bookName);
    Q_INVOKABLE void reload();
    // Reads the main voice again without reloading the rules.
    Q_INVOKABLE void reloadSpeaker();
    Q_INVOKABLE void toggle(int row, bool on);
    Q_INVOKABLE void remove(int row);
    // Open the role-rule editor for a new rule of this book, or on a copy of a listed rule.
    Q_INVOKABLE void addRule();
    Q_INVOKABLE void editRule(int row);
    ImportPreview *importer() { return &m_import; }
    // Writes every rule to a "JueSeGuiZe(n)-….json" file and offers it for saving.
    Q_INVOKABLE void exportRules();
    QCoro::Task<bool> exportTask();
    // Opens the voices page to pick the rule's speaker; the voice picked (none clears it) is
    // written into the pair of the main voice's kind and stored.
    Q_INVOKABLE void chooseSpeaker(int row);

Q_SIGNALS:
    void bookNameChanged();
    void filterTextChanged();
    void synthesizedChanged();
    // A load is done (tests wait for it).
    void loaded();

protected:
    void onReady() override;
    void onClose() override;

private:
    ScreenTask load();
    ScreenTask toggleTask(QString id, int row, bool on);
    ScreenTask removeTask(QString id);
    ScreenTask openEditor(QVariant rule);
    ScreenTask runExport();
    ScreenTask pickSpeaker(RoleRule rule);
    bool readSynthesized() const;

    TtsRoleModel m_model;
    QString m_bookName, m_filter;
    bool m_synthesized = false;
    quint64 m_generation = 0;
    Subscription m_events;
    ImportPreview m_import;
};
