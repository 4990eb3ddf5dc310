// N_(): marks an English text the operator reads, so that xgettext (scripts/update-pot) extracts
// it into po/bravik.pot. It changes nothing: the text stays English where it is written and is
// translated only where a front end shows it (i18n/translate.h). Resource scripts see it too.
#pragma once

#define N_(text) text
