// Tests follow with the pass.
