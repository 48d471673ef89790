// The virtual world is built from the files of this folder.
