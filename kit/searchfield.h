#pragma once

// A search field over the list of what it found: Down and Enter in the field
// go on to the list (the signs' reference, the search of the questions).

class QLineEdit;
class QWidget;

void goOnToList(QLineEdit *field, QWidget *list);
