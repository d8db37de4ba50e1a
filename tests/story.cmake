# The first act: its scene files and the story scenes' run pattern.
