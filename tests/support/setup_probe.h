#pragma once

// The probe's new user: through the first-run setup's own controls it types the profile name
// from CORVEL_PROBE_SETUP_NAME, chooses the theme stored as CORVEL_PROBE_SETUP_THEME and the
// language of code CORVEL_PROBE_SETUP_LANGUAGE, checks that the name survived the previews and
// presses the start button; once the shell's home page is shown it writes what it saw on
// the way to CORVEL_PROBE_OUT as one JSON object:
//   "setup":    snapshots of the setup page ("start", then "typed", "themed", "translated"),
//               each with "name" (the field's text), "startText", "direction" ("ltr"/"rtl")
//               and "windowColor" (#rrggbb);
//   "stored":   the workspace document at CORVEL_PROBE_WORKSPACE just before the start button
//               was pressed, or null when there was none;
//   "shell":    once the home page shows: "pages" (the classes of the pages shown),
//               "setupShown", "direction", "windowColor" and "placeholder" (the home
//               composer's hint);
//   "failed":   only when a step did not come about in time: what was awaited.
// The theme and the language must differ from those the setup starts with.

class QObject;

namespace corvel::test {

void startSetupProbe(QObject *parent);

} // namespace corvel::test
