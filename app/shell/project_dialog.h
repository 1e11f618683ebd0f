#pragma once

// The dialog that creates or edits a project: a name (at most 80 units, not blank) and an
// optional description (at most 240 units, up to three lines tall). It closes with the
// trimmed name and description, or with none when cancelled.

#include "app/core/workspace.h"
#include "app/shell/chat_actions.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvel {

class BoundedTextEdit;
class ElidedText;

class ProjectDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kNameLength = 80;
    static constexpr int kDescriptionLength = 240;

    // None for a new project.
    ProjectDialog(std::optional<Project> project, QWidget *parent);

    std::optional<ProjectFields> result() const { return m_result; }
    // Runs the checks and closes when they pass, as "Сохранить" does.
    void save();

    QLineEdit *nameField() const { return m_name; }
    BoundedTextEdit *descriptionField() const { return m_description; }
    // The check's message under the name, shown after a save with a blank name.
    ElidedText *nameError() const { return m_error; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void fitDescription();

    std::optional<Project> m_project;
    QLabel *m_nameLabel;
    QLineEdit *m_name;
    ElidedText *m_error;
    QLabel *m_descriptionLabel;
    BoundedTextEdit *m_description;
    QPushButton *m_cancel;
    QPushButton *m_save;
    std::optional<ProjectFields> m_result;
    bool m_checked = false;
};

QCoro::Task<std::optional<ProjectFields>> editProjectDialog(QWidget *parent,
                                                            std::optional<Project> project);

} // namespace corvel
