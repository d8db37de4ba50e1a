# The story kits: figures, props and buildings.
