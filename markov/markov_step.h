#ifndef MARKOV_MARKOV_STEP_H
#define MARKOV_MARKOV_STEP_H

// One step of the two-state chain: draws one grid value u from 0.01, ...,
// 1.00 and returns the next state. From state 0 the chain moves to 1 when
// p01 >= u, from state 1 to 0 when p10 >= u.
namespace markov {

int randmarkov(float p01, float p10, int state);

}  // namespace markov

#endif
