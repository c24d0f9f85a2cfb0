/* Shared by the resource script and the code that loads its resources. */
#ifndef KIVO_WIN_RESOURCES_H
#define KIVO_WIN_RESOURCES_H
#define KIVO_ICON_GROUP 32512
#endif
