// Per-prompt set-up of the speech engine as the synthesis driver does it
// (create over a large pack through the file callback and cache, the
// driver's parameters, destroy). Placeholder until the benchmark is written.
