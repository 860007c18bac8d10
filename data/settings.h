#pragma once

// What one operating-system user keeps on this computer: the settings folder
// (~/.config/ruvex, the XDG config folder) and its ruvex.ini, for what must
// not be shared with the other computers of a server.

#include <QString>

namespace settings {

// ~/.config/ruvex, or under $XDG_CONFIG_HOME; not made until written to.
QString folder();

// A start-up or settings file holds a line or two. Only a plain file is read,
// and only a small one (a pipe in its place would block for ever, a huge one
// would be read whole): Error (in Russian, naming it as shown) otherwise.
void requireSmallPlainFile(const QString &path, const QString &shown);

// A value of ruvex.ini in the folder (dir: another one, as tests and the
// settings' old place give); empty when it has none. Both throw Error (in
// Russian) when a symbolic link stands in its place: the program never
// writes through one.
QString value(const QString &key, const QString &dir = folder());
// Throws Error (in Russian) when it cannot be written.
void setValue(const QString &key, const QString &value, const QString &dir = folder());

} // namespace settings
