# The speech engine's decision trees: tests join here as the modules land.
