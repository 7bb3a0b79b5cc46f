// Code-page, mapper, reading, cost and break tables: not written yet.
