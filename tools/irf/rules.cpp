// Rule packs, polyphone, rhythm and merge rules: not written yet.
